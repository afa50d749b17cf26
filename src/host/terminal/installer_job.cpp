// Waiting for the installer: every signal but the crash signals is held back outside the one
// sleep of the wait, so that none can come between a look at the signals taken and that sleep.
#include "host/terminal/installer_job.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host/system/child_program.h"
#include "host/terminal/terminal_restore.h"
#include "host/terminal/terminal_signals.h"

namespace {
void on_child(int) {}  // only wakes the wait for the installer

// Stops winshow's job (winshow, and a script that started it) as the stop signal STOP would (the
// installer was stopped by it), until continued.
void stop_as_the_installer_did(int stop) {
  if (stop == SIGSTOP) {
    kill(-getpgrp(), SIGSTOP);
    return;
  }
  // The default action of the stop signal, which does nothing in an orphaned group.
  struct sigaction dfl = {}, old = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(stop, &dfl, &old);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, stop);
  kill(-getpgrp(), stop);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stops here until continued
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(stop, &old, nullptr);
}

// Waits for the installer PID (the leader of its group) with the signals held, sleeping with the
// mask BEFORE; IN_FRONT: its group has the terminal.
InstallerRun wait_in_front(pid_t pid, const sigset_t& before, bool in_front) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (r == pid && WIFSTOPPED(status)) {
      // The installer stopped (Ctrl-Z at it, or a read from the terminal in the background):
      // the job stops as a whole, so that the shell sees it and takes the terminal.
      const int stop = WSTOPSIG(status);
      if ((stop == SIGTTIN || stop == SIGTTOU) && in_front && tcgetpgrp(STDIN_FILENO) == pid) {
        // It reached the terminal before it was given it, and has it now: it goes on.
        kill(-pid, SIGCONT);
        continue;
      }
      stop_as_the_installer_did(stop);
      // Continued (fg, bg, kill -CONT): the installer goes on too, in front as the job is.
      if (in_front) tcsetpgrp(STDIN_FILENO, pid);
      kill(-pid, SIGCONT);
      continue;
    }
    if (r == pid) return {exit_code_of(status), 0};
    if (r < 0 && errno != EINTR) return {-1, 0};  // not ours to wait for any more
    signals_acknowledge();
    const int sig = signals_take_exit();
    if (sig != 0 && ((sig != SIGINT && sig != SIGQUIT) || signals_interrupt_sent())) {
      // SIGTERM, SIGHUP, a SIGINT or SIGQUIT that a process sent: for the installer's whole
      // group too, with a short while to end; what is left of it then is killed. Interrupts
      // typed at the terminal went to the installer alone.
      const int code = end_process_group(pid, sig);
      return {code, sig};
    }
    sigsuspend(&before);  // the one place where the held signals come through
  }
}
}  // namespace

InstallerRun run_installer_in_front(const std::string& path, const std::vector<std::string>& args) {
  // The installer itself starts with the mask as it was. SIGCHLD wakes the wait when the
  // installer ends or stops.
  sigset_t held, before;
  signals_all_but_crash(&held);
  struct sigaction child = {}, saved_child = {};
  child.sa_handler = on_child;
  sigemptyset(&child.sa_mask);
  sigprocmask(SIG_BLOCK, &held, &before);
  sigaction(SIGCHLD, &child, &saved_child);
  ChildGroup group{true, tcgetpgrp(STDIN_FILENO) == getpgrp() ? STDIN_FILENO : -1};
  const pid_t pid = spawn_program_in(path, args, &before, ChildInput::inherit, group);
  if (pid >= 0) {
    restore_child_ran();
    signals_child_group(pid);
  }
  const InstallerRun run = pid < 0 ? InstallerRun{} : wait_in_front(pid, before, group.terminal >= 0);
  signals_child_group(0);
  // The terminal is winshow's again (SIGTTOU is held back here).
  if (group.terminal >= 0) tcsetpgrp(STDIN_FILENO, getpgrp());
  sigaction(SIGCHLD, &saved_child, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return run;
}
