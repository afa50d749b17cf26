// The program's ways out, caught in a fuzz target that runs winshow's own entry points in its
// process: exit and _Exit end the input instead of the process, and forked children end as
// children should. Include it in one file of a target linked with
//   -Wl,--wrap=exit,--wrap=_exit
// (fuzz/CMakeLists.txt: winshow_fuzz_ways_out).
//
// While ways_out::Run is alive, exit(STATUS) called by the process that made it throws
// ways_out::Ended{STATUS}, which unwinds back to the target (the frame that called exit keeps its
// locals: glibc declares exit noexcept, so the compiler gives that call no cleanups). _Exit is
// left alone: the fuzzer ends by it from its signal handlers (a timeout, a crash), and the
// program only reaches it after raising a signal, which a target that lets signals end a run
// catches first (terminal_host_fuzz.cpp).
// In a child that the program forked (a gallery's worker, a check of several shows), exit and
// _exit write the coverage profile when the target measures coverage, flush the streams, and
// end the child at once: the fuzzer's own exit handler, which the child inherited, would take
// the child's end for the target's and report it as a finding.
#pragma once

#include <unistd.h>

#include <cstdio>

extern "C" {
[[noreturn]] void __real_exit(int status);
[[noreturn]] void __real__exit(int status);
// clang's profile runtime, linked only when the target is built for coverage.
[[gnu::weak]] int __llvm_profile_write_file(void);
}

namespace ways_out {
// How the program ended: the status it gave exit.
struct Ended {
  int status;
};

inline pid_t running_in = 0;  // the process of the Run now alive, or 0

// One run of the program's entry points: exit ends it by throwing Ended.
struct Run {
  Run() { running_in = getpid(); }
  ~Run() { running_in = 0; }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
};

[[noreturn]] inline void end_child(int status) {
  if (__llvm_profile_write_file) __llvm_profile_write_file();
  std::fflush(nullptr);
  __real__exit(status);
}
}  // namespace ways_out

extern "C" {
[[noreturn]] void __wrap_exit(int status) {
  if (ways_out::running_in == 0) __real_exit(status);
  if (ways_out::running_in != getpid()) ways_out::end_child(status);
  throw ways_out::Ended{status};
}

[[noreturn]] void __wrap__exit(int status) {
  if (ways_out::running_in != 0 && ways_out::running_in != getpid()) ways_out::end_child(status);
  __real__exit(status);
}
}
