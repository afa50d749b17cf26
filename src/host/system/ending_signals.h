// The signals that end the program, told apart once for every host.
//
// A crash signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP: a fault in the
// program itself, or one sent as if it were) cannot wait for the host: its handler, installed
// here, kills the installer's process group at once with SIGKILL (a crashed program cannot give
// it time to end), says the host's last words (the terminal's restore, from bytes prepared
// beforehand), and hands the signal to whoever had it before: the default action, so that the
// status and the core dump are the usual ones, or a sanitizer's report. Every other signal
// whose default action ends the process, the real-time ones too, is an ending signal: a host
// only notes it in its handler and ends by it later, outside the handler, its outputs finished.
#pragma once

#include <signal.h>
#include <sys/types.h>

// The signals of a fault in the program itself, which cannot wait.
inline constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};

// The ending signals but the real-time ones, whose numbers are known only as the program runs
// (SIGRTMIN to SIGRTMAX).
inline constexpr int fixed_ending_signals[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,
                                               SIGUSR2, SIGALRM, SIGPIPE,   SIGVTALRM, SIGPROF,
                                               SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU, SIGXFSZ};

// Adds every ending signal, the real-time ones too, to SET.
void add_ending_signals(sigset_t* set);

// Handles the crash signals from now on; the handler calls LAST_WORDS (async-signal-safe; null:
// none) once the installer's group is killed. A signal that our caller ignored stays ignored.
void crash_signals_install(void (*last_words)());

// Puts back the dispositions that the crash signals had before crash_signals_install.
void crash_signals_restore();

// The process group that a crash kills (0: none): the installer's, while it runs.
void crash_kills_group(pid_t group);
