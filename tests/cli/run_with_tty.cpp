// A pseudo-terminal for one child: opened here, made the child's controlling terminal, drained
// by the parent so that the child never blocks on writing to it.
#include "cli/run_with_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// Forks a child, wires its standard streams to the terminal or to files in a temporary folder, and
// replaces it with the requested program. The parent meanwhile loops over poll, read and a
// non-blocking wait, killing the child past its deadline. Terminal output is gathered during the
// loop, the files are read after it.
std::string winshow_binary() { return WINSHOW_BINARY; }

TtyResult run_with_tty(const TtyRun& run) {
  TtyResult r;
  const std::string dir = make_temp_dir();
  const std::string out_path = dir + "/stdout", err_path = dir + "/stderr";
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
  const std::string slave_name = ptsname(master);
  const pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, so the open below, made without O_NOCTTY, can
    // claim the slave as one.
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // the controlling terminal
    winsize size = {25, 80, 0, 0};
    ioctl(slave, TIOCSWINSZ, &size);
    const int in = run.tty_in ? slave : open("/dev/null", O_RDONLY);
    const int out = run.tty_out ? slave : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(master);
    // putenv keeps the pointer, not a copy; the strings in run.env last until execv.
    for (const std::string& e : run.env) putenv(const_cast<char*>(e.c_str()));
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : run.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.watchdog_seconds);
  int status = 0;
  bool ended = false;
  for (;;) {
    pollfd p = {master, POLLIN, 0};
    // A hangup also makes poll return above 0, with read then giving no bytes; the loop goes on
    // until waitpid has seen the end.
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) r.terminal.append(buf, size_t(n));
      else if (ended) break;  // nothing more: the child and its children have closed it
    } else if (ended) {
      break;
    }
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    if (!ended && std::chrono::steady_clock::now() > deadline) {
      r.hung = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      // No break here: what the terminal still holds is drained first.
      ended = true;
    }
  }
  close(master);
  // Death by a signal, the watchdog's included, gives -1; a failed execv gives 127.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}
