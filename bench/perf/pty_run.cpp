// The pty runner: forkpty, a ppoll loop that reads every master and wakes on SIGCHLD, wait4.
#include "pty_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Runs each job in a pseudo-terminal of its own, all side by side, and gathers its output and
// resource use. run_in_ptys forks the children, then loops: it reaps the ended ones, takes due
// samples, enforces time limits, drains the masters and sleeps in ppoll until the next thing is
// due. A Running shares its index with its job and its result. exec_child is the child's side and
// does not return. Times come from a monotonic clock and are stored in the results relative to the
// job's start.
double now_s() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Empty on purpose: SIGCHLD is ignored by default and would not interrupt ppoll, whereas a caught
// signal does.
void on_child(int) {}

// The CPU time and voluntary switches of PID so far, from /proc.
ProcSample sample_of(pid_t pid, double t) {
  ProcSample s;
  s.t = t;
  const std::string dir = "/proc/" + std::to_string(pid);
  FILE* f = std::fopen((dir + "/schedstat").c_str(), "r");
  unsigned long long ns = 0;
  const bool cpu_ok = f && std::fscanf(f, "%llu", &ns) == 1;
  if (f) std::fclose(f);
  f = std::fopen((dir + "/status").c_str(), "r");
  bool switches_ok = false;
  char line[256];
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &s.voluntary) == 1) switches_ok = true;
  if (f) std::fclose(f);
  s.cpu_s = double(ns) * 1e-9;
  s.ok = cpu_ok && switches_ok;
  return s;
}

// A child is finished once reaped_at is set and master is back to -1; either may happen first.
struct Running {
  pid_t pid = -1;
  int master = -1;
  double start = 0;
  double reaped_at = 0;  // 0 while it runs
  size_t next_sample = 0;
  bool killed = false;
};

// Everything the master holds now; closes it at the end of the output (EIO once every holder of
// the slave has closed it).
void drain(Running& r, PtyResult& out, double t) {
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = read(r.master, buf, sizeof buf);
    if (n > 0) {
      // Everything read in one pass gets the same T, so it falls into one frame.
      out.output.feed(buf, size_t(n), t - r.start);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Relies on the master being non-blocking: EAGAIN means empty for now, so it stays open.
    if (n < 0 && errno == EAGAIN) return;
    close(r.master);
    r.master = -1;
    return;
  }
}

[[noreturn]] void exec_child(const PtyJob& job, const sigset_t& mask) {
  // A blocked mask survives execve, so the program would otherwise start with SIGCHLD blocked.
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  signal(SIGCHLD, SIG_DFL);
  std::vector<char*> argv, env;
  for (const std::string& a : job.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : job.env) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  // execve does not search PATH, so the first argument must be a usable path to the program.
  execve(argv[0], argv.data(), env.data());
  std::fprintf(stderr, "perf_driver: cannot run %s: %s\n", argv[0], std::strerror(errno));
  // Skips the exit handlers and stdio buffers copied from the parent; the 127 reaches the result
  // as exit_code.
  _exit(127);
}
}  // namespace

std::vector<PtyResult> run_in_ptys(const std::vector<PtyJob>& jobs) {
  // SIGCHLD stays blocked except inside ppoll, so that an exit always wakes the loop.
  sigset_t chld, old_mask;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, &old_mask);
  struct sigaction sa = {}, old_sa;
  sa.sa_handler = on_child;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGCHLD, &sa, &old_sa);
  sigset_t waiting = old_mask;
  sigdelset(&waiting, SIGCHLD);

  std::vector<PtyResult> results(jobs.size());
  std::vector<Running> run(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    winsize ws = {};
    ws.ws_row = (unsigned short)jobs[i].rows;
    ws.ws_col = (unsigned short)jobs[i].cols;
    // Taken before the fork, so the wall time includes starting the program.
    run[i].start = now_s();
    const pid_t pid = forkpty(&run[i].master, nullptr, nullptr, &ws);
    if (pid < 0) {
      std::fprintf(stderr, "perf_driver: forkpty: %s\n", std::strerror(errno));
      std::exit(1);
    }
    if (pid == 0) exec_child(jobs[i], old_mask);
    run[i].pid = pid;
    fcntl(run[i].master, F_SETFL, fcntl(run[i].master, F_GETFL) | O_NONBLOCK);
  }

  for (;;) {
    const double t = now_s();
    bool all_done = true;
    double wake = t + 1.0;
    std::vector<pollfd> fds;
    for (size_t i = 0; i < run.size(); ++i) {
      Running& r = run[i];
      if (r.reaped_at == 0) {
        rusage ru;
        int status = 0;
        const pid_t got = wait4(r.pid, &status, WNOHANG, &ru);
        if (got == r.pid) {
          r.reaped_at = t;
          PtyResult& res = results[i];
          res.wall_s = t - r.start;
          res.user_s = double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) * 1e-6;
          res.sys_s = double(ru.ru_stime.tv_sec) + double(ru.ru_stime.tv_usec) * 1e-6;
          res.max_rss_kb = ru.ru_maxrss;
          res.voluntary_switches = ru.ru_nvcsw;
          res.involuntary_switches = ru.ru_nivcsw;
          if (WIFEXITED(status)) res.exit_code = WEXITSTATUS(status);
          if (WIFSIGNALED(status)) res.signal = WTERMSIG(status);
        } else {
          // Still running: take the samples that are due, and wake for the next one.
          const std::vector<double>& at = jobs[i].sample_at;
          // Overdue samples are all taken now with the same time: due at 0.1 and 0.2 and reached
          // at 0.25, both carry 0.25.
          while (r.next_sample < at.size() && t >= r.start + at[r.next_sample]) {
            results[i].samples.push_back(sample_of(r.pid, t - r.start));
            ++r.next_sample;
          }
          if (r.next_sample < at.size() && r.start + at[r.next_sample] < wake)
            wake = r.start + at[r.next_sample];
        }
        if (r.reaped_at == 0 && jobs[i].limit_s > 0 && !r.killed) {
          const double deadline = r.start + jobs[i].limit_s;
          if (t >= deadline) {
            // The child is not reaped here; a later pass collects it through wait4, and killed
            // prevents a second signal.
            kill(r.pid, SIGKILL);
            r.killed = true;
            results[i].timed_out = true;
          } else if (deadline < wake) {
            wake = deadline;
          }
        }
      }
      // Comes after wait4, so what a child wrote just before it exited is still read in the pass
      // that reaps it.
      if (r.master >= 0) drain(r, results[i], t);
      // Once it is reaped, output still held by a program it left behind is not waited for
      // longer than a moment.
      if (r.master >= 0 && r.reaped_at > 0 && t - r.reaped_at > 0.2) {
        close(r.master);
        r.master = -1;
      }
      if (r.master >= 0) {
        fds.push_back({r.master, POLLIN, 0});
        if (r.reaped_at > 0 && r.reaped_at + 0.2 < wake) wake = r.reaped_at + 0.2;
      }
      if (r.master >= 0 || r.reaped_at == 0) all_done = false;
    }
    if (all_done) break;
    double left = wake - t;
    if (left < 0) left = 0;
    // Splits seconds for timespec: 1.25 becomes 1 s and 250000000 ns. ppoll refuses a negative
    // time, hence the clamp above.
    timespec timeout = {time_t(left), long((left - double(time_t(left))) * 1e9)};
    // The result is not needed, since the next pass tries every unfinished child and open master
    // whatever the cause of waking.
    ppoll(fds.data(), fds.size(), &timeout, &waiting);
  }

  sigaction(SIGCHLD, &old_sa, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  return results;
}
