// Signals while the terminal session runs.
//
// Termination (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM... every signal whose
// default action ends the process, the real-time ones too), a stop request (SIGTSTP), a continue
// (SIGCONT) and a resize (SIGWINCH) are only noted here; the terminal host acts on them at the
// next moment time passes, where ncurses may safely be used, and ends by the signal itself. A
// crash signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP) cannot wait: its
// handler (host/system/ending_signals.h) kills the installer's group, takes the terminal back
// from it, restores the terminal at once with bytes prepared beforehand and lets the signal
// take its course. Signals that the caller ignored, or that something in the process already
// handles, are left as they were.
#pragma once

#include <csignal>

// Installs the handlers (before the session starts, so that ncurses installs none of its own).
void signals_install();

// Puts back the dispositions that were there before signals_install.
void signals_restore();

// True between signals_install and signals_restore.
bool signals_installed();

// SET holds every signal but the crash signals, which a fault may raise at any moment and which
// must never be held back.
void signals_all_but_crash(sigset_t* set);

// The process group of the installer that runs now (0: none): a crash signal kills it with
// SIGKILL before winshow ends.
void signals_child_group(pid_t group);

// True when any signal is waiting to be acted on (cheap: one load).
bool signals_pending();

// Clears the pending note before the takers below are asked (a signal after it sets it again).
void signals_acknowledge();

// A descriptor that is readable while a noted signal waits to be acknowledged, so that a wait
// on the terminal wakes at once (-1 before the first signals_install).
int signals_wake_fd();

// The termination signal that arrived, or 0; clears it.
int signals_take_exit();

// Forgets a SIGINT or SIGQUIT that arrived from the terminal (typed, it was meant for a child
// program); one that a process sent (kill -INT, timeout -s INT) is kept.
void signals_forget_interrupts();

// Whether the SIGINT or SIGQUIT taken last was sent by a process rather than typed.
bool signals_interrupt_sent();

// Whether a stop request, a continue or a resize arrived; each clears its note.
bool signals_take_stop();
bool signals_take_continue();
bool signals_take_resize();
