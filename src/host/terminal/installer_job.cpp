// Waiting for the installer: every signal but the crash signals is held back outside the one
// sleep of the wait, so that none can come between a look at the signals taken and that sleep.
#include "host/terminal/installer_job.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

#include "host/system/child_program.h"
#include "host/terminal/terminal_restore.h"
#include "host/terminal/terminal_signals.h"

namespace {
void on_child(int) {}  // only wakes the wait for the installer

// Stops winshow as the stop signal STOP would (the installer was stopped by it), until continued.
void stop_as_the_installer_did(int stop) {
  if (stop == SIGSTOP) {
    raise(SIGSTOP);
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
  raise(stop);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stops here until continued
  sigprocmask(SIG_BLOCK, &only, nullptr);
  sigaction(stop, &old, nullptr);
}

// Waits for the installer PID with the signals held, sleeping with the mask BEFORE.
InstallerRun wait_in_front(pid_t pid, const sigset_t& before) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (r == pid && WIFSTOPPED(status)) {
      // The installer stopped (Ctrl-Z at it, or a read from the terminal in the background):
      // the job stops as a whole, so that the shell sees it and takes the terminal.
      stop_as_the_installer_did(WSTOPSIG(status));
      // Continued (fg, bg, kill -CONT): the installer goes on too, in front as the job is.
      kill(pid, SIGCONT);
      continue;
    }
    if (r == pid) return {exit_code_of(status), 0};
    if (r < 0 && errno != EINTR) return {-1, 0};  // not ours to wait for any more
    signals_acknowledge();
    const int sig = signals_take_exit();
    if (sig != 0 && sig != SIGINT && sig != SIGQUIT) {
      // SIGTERM, SIGHUP...: for the installer too. Interrupts typed at the terminal reached it
      // already, as they reach the whole foreground job.
      kill(pid, sig);
      kill(pid, SIGCONT);  // a stopped installer could not act on it
      return {-1, sig};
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
  const pid_t pid = spawn_program(path, args, &before);
  if (pid >= 0) restore_child_ran();
  const InstallerRun run = pid < 0 ? InstallerRun{} : wait_in_front(pid, before);
  sigaction(SIGCHLD, &saved_child, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return run;
}
