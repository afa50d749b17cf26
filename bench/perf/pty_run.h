// Running programs each in a pseudo-terminal of its own and measuring them.
//
// Every program gets a new pty whose size is set before it starts (forkpty's winsize), as its
// standard input, output and error and controlling terminal, and an environment of the caller's
// choosing. Several programs can run at the same moment; the caller reads nothing itself: all
// output is taken as it comes and scanned (pty_output.h). A program still running at its time
// limit is killed (SIGKILL, by its process id). The figures come from wait4's rusage (CPU,
// peak RSS, context switches) and CLOCK_MONOTONIC (wall time from just before the fork to the
// moment the child is reaped; SIGCHLD wakes the reading loop, so the reap is prompt). At the
// moments a job asks for, the CPU time and the sleeps so far are read from /proc, so that the
// cost of a stretch in the middle of a run can be told apart from start-up and ending.
#pragma once

#include <string>
#include <vector>

#include "pty_output.h"

struct PtyJob {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // the whole environment, "NAME=value"
  double limit_s = 0;             // 0: no time limit
  std::vector<double> sample_at;  // seconds after the start at which to sample (ascending)
  int rows = 25, cols = 80;
};

// The process as /proc showed it at one moment of its run.
struct ProcSample {
  double t = 0;        // seconds since the start
  double cpu_s = 0;    // time on a CPU so far (/proc/PID/schedstat, in ns there)
  long voluntary = 0;  // voluntary context switches so far: the times it went to sleep
  bool ok = false;     // false: /proc could not be read (it had ended)
};

struct PtyResult {
  double wall_s = 0;
  double user_s = 0, sys_s = 0;
  long max_rss_kb = 0;
  long voluntary_switches = 0, involuntary_switches = 0;
  int exit_code = -1;  // when it exited; -1 when a signal ended it
  int signal = 0;      // the signal that ended it, 0 when it exited
  bool timed_out = false;
  std::vector<ProcSample> samples;  // one per sample_at that came while it ran
  OutputScan output;
  double cpu_s() const { return user_s + sys_s; }
};

// Starts every job (in order, as close together as the forks allow), waits for all of them and
// gives their figures in the same order. Exits the driver with a message if a pty cannot be had.
std::vector<PtyResult> run_in_ptys(const std::vector<PtyJob>& jobs);
