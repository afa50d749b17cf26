// Signal handlers of the terminal session: notes for the host, and the crash path.
#include "host/terminal/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "host/system/ending_signals.h"
#include "host/terminal/tty_screen.h"

namespace {
volatile sig_atomic_t any_pending = 0;
volatile sig_atomic_t exit_signal = 0;
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t interrupt_sent = 0;  // the SIGINT or SIGQUIT noted was sent by a process

// The ending signals (host/system/ending_signals.h) are noted like the stop, the continue and the
// resize. The real-time signals are added at install.
constexpr int other_noted_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr size_t max_noted = std::size(fixed_ending_signals) + std::size(other_noted_signals) + 64;

int noted_signals[max_noted];
size_t noted_count = 0;
struct sigaction saved_noted[max_noted];
bool installed = false;
int wake_pipe[2] = {-1, -1};  // a byte is written for every noted signal: wakes a wait at once

void on_note(int sig, siginfo_t* info, void*) {
  // A break typed at the terminal comes from the kernel; one sent by a process (kill,
  // timeout -s INT, a service manager) is meant for winshow itself, never forgotten.
  if ((sig == SIGINT || sig == SIGQUIT) && info && (info->si_code == SI_USER || info->si_code == SI_QUEUE))
    interrupt_sent = 1;
  switch (sig) {
    case SIGTSTP: stop_requested = 1; break;
    case SIGCONT: continued = 1; break;
    case SIGWINCH: resized = 1; break;
    default:
      // An interrupt may be forgotten later (it was meant for a child): it never hides another.
      if (exit_signal == 0 || exit_signal == SIGINT || exit_signal == SIGQUIT) exit_signal = sig;
      break;
  }
  any_pending = 1;
  if (wake_pipe[1] >= 0) {
    const int saved_errno = errno;
    [[maybe_unused]] ssize_t n = write(wake_pipe[1], "", 1);  // full pipe: a wake is pending
    errno = saved_errno;
  }
}

volatile sig_atomic_t child_group = 0;

// The terminal host's last words at a crash, the installer's group killed: the terminal back
// from that group when it has it, then its screen and modes restored, with SIGTTOU held back
// (a process not in front may not touch the terminal otherwise: it would stop instead).
void restore_at_crash() {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  if (child_group > 0 && tcgetpgrp(STDIN_FILENO) == pid_t(child_group))
    tcsetpgrp(STDIN_FILENO, getpgrp());
  tty_emergency_stop();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}
}  // namespace

void signals_install() {
  if (installed) return;
  if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    wake_pipe[0] = wake_pipe[1] = -1;
  noted_count = 0;
  for (int sig : fixed_ending_signals) noted_signals[noted_count++] = sig;
  for (int sig : other_noted_signals) noted_signals[noted_count++] = sig;
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && noted_count < max_noted; ++sig)
    noted_signals[noted_count++] = sig;
  for (size_t i = 0; i < noted_count; ++i) {
    struct sigaction sa = {};
    sa.sa_sigaction = on_note;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(noted_signals[i], &sa, &saved_noted[i]);
    // A signal that our caller chose to ignore (nohup, a background job) stays ignored, and one
    // that something in the process already handles (a profiler, a sanitizer) stays with it.
    const bool was_default =
        !(saved_noted[i].sa_flags & SA_SIGINFO) && saved_noted[i].sa_handler == SIG_DFL;
    if (!was_default) sigaction(noted_signals[i], &saved_noted[i], nullptr);
  }
  crash_signals_install(restore_at_crash);
  installed = true;
}

void signals_restore() {
  if (!installed) return;
  for (size_t i = 0; i < noted_count; ++i) sigaction(noted_signals[i], &saved_noted[i], nullptr);
  crash_signals_restore();
  installed = false;
}

bool signals_installed() { return installed; }

void signals_child_group(pid_t group) {
  child_group = sig_atomic_t(group);
  crash_kills_group(group);
}

void signals_all_but_crash(sigset_t* set) {
  sigfillset(set);
  for (int sig : crash_signals) sigdelset(set, sig);
}

bool signals_pending() { return any_pending != 0; }

namespace {
bool take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}
}  // namespace

void signals_acknowledge() {
  char drain[64];
  while (wake_pipe[0] >= 0 && read(wake_pipe[0], drain, sizeof drain) > 0) {
  }
  any_pending = 0;
}

int signals_wake_fd() { return wake_pipe[0]; }

int signals_take_exit() {
  const int sig = exit_signal;
  exit_signal = 0;
  if (sig != SIGINT && sig != SIGQUIT) interrupt_sent = 0;
  return sig;
}

void signals_forget_interrupts() {
  if ((exit_signal == SIGINT || exit_signal == SIGQUIT) && !interrupt_sent) exit_signal = 0;
}

bool signals_interrupt_sent() { return interrupt_sent != 0; }

bool signals_take_stop() { return take(stop_requested); }
bool signals_take_continue() { return take(continued); }
bool signals_take_resize() { return take(resized); }
