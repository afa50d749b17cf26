// Signals sent to the process go to the thread that runs the program, in a fuzz target that has
// threads of its own (a watchdog, a reader of the terminal) beside it.
//
// winshow is one thread: it holds SIGCHLD and the ending signals back, looks at what came, and
// sleeps with them let through (sigsuspend, ppoll). In a process of several threads the kernel
// gives a process-directed signal to any thread that does not hold it back, so a child's end that
// came while the program held SIGCHLD back could be taken by another thread, and the program's
// sleep would never end: a hang that the program alone never has. So every other thread of the
// target holds every signal back. libFuzzer starts a thread of its own (the memory watch) after
// LLVMFuzzerInitialize, so the target holds them back there too, in the thread it is started
// from, until its first input:
//   LLVMFuzzerInitialize:  main_thread_signals::hold();  ... start threads ...
//   LLVMFuzzerTestOneInput: main_thread_signals::release();  (once; later calls do nothing)
#pragma once

#include <pthread.h>
#include <signal.h>

namespace main_thread_signals {
inline sigset_t before;
inline bool held = false;

// Holds every signal back in this thread, and in every thread started from it from now on.
inline void hold() {
  if (held) return;
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  held = true;
}

// Lets this thread take its signals again, as before hold().
inline void release() {
  if (!held) return;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  held = false;
}
}  // namespace main_thread_signals
