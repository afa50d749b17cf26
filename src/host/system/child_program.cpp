// Starting the installer with posix_spawn (never through a shell, so nothing in a name is
// interpreted), in the drive's directory, and what the failures mean.
#include "host/system/child_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/system/notes.h"

extern char** environ;

namespace {
// Notes that the program PATH could not be started, and WHY.
[[gnu::cold]] int not_started(const std::string& path, const std::string& why) {
  note_after_show("cannot start " + path + ": " + why + "; the show went on without it");
  return -1;
}

// What the failure ERROR of posix_spawn means for an existing regular file.
std::string spawn_failure(int error) {
  std::string why = std::strerror(error);
  if (error == EACCES) why += " (it must be an executable file: chmod +x)";
  if (error == ENOEXEC) why += " (not a program of this machine, nor a script with a #! line)";
  if (error == ENOENT) why += " (the interpreter its #! line names is missing)";
  return why;
}
}  // namespace

std::string dos_program_kind(const Drive& drive, const std::string& name) {
  const std::optional<DriveEntry> e = drive.stat(name);
  if (!e || e->directory) return {};
  if (e->name.size() > 4 && strcasecmp(e->name.c_str() + e->name.size() - 4, ".com") == 0)
    return "a .COM program";
  uint8_t head[4] = {0, 0, 0, 0};
  size_t got = 0;
  const HostRead r = read_drive_file_pieces(drive, e->name, [&](std::span<const uint8_t> piece) {
    while (got < sizeof head && !piece.empty()) {
      head[got++] = piece[0];
      piece = piece.subspan(1);
    }
    return got < sizeof head;
  });
  if (got >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M')))
    return "an MZ header";
  // What cannot be read is not known to be anything; starting it says why it cannot start.
  if (!r.found || (r.read_error && got < sizeof head)) return {};
  if (got >= 2 && head[0] == '#' && head[1] == '!') return {};
  if (got == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return {};
  // DOS runs any other file by what it holds, whatever its name: as a .COM program.
  return "no MZ, ELF or \"#!\" header: DOS runs it as a .COM program";
}

std::string find_program(const Drive& drive, const std::string& name) {
  if (!drive.stat(name)) {
    note_after_show("no " + name + " in " + drive.where() + " for a \"*\" line; the show went on");
    return {};
  }
  const std::string kind = dos_program_kind(drive, name);
  if (!kind.empty()) {
    note_after_show(drive.file_where(name) + " is a DOS program (" + kind + "), which this machine " +
                    "cannot run; the show went on without it");
    return {};
  }
  std::string path = drive.host_path(name);
  if (path.empty())
    note_after_show(drive.file_where(name) + " is not run: nothing on a disk image or in an archive " +
                    "is ever run; the show went on without it");
  return path;
}

bool can_spawn(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

pid_t spawn_program(const std::string& path, const std::vector<std::string>& args,
                    const sigset_t* child_mask, ChildInput input) {
  return spawn_program_in(path, args, child_mask, input, ChildGroup{});
}

int end_process_group(pid_t leader, int sig) {
  kill(-leader, sig);
  kill(-leader, SIGCONT);
  int code = -1;
  bool reaped = false;
  for (int waited = 0;; waited += 10) {
    int status = 0;
    if (!reaped && waitpid(leader, &status, WNOHANG) == leader) {
      reaped = true;
      code = exit_code_of(status);
    }
    // The group is gone when no process is left in it (the leader, once reaped, is not).
    if (reaped && kill(-leader, 0) != 0 && errno == ESRCH) return code;
    if (waited >= group_end_ms) break;
    const timespec step = {0, 10 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
  kill(-leader, SIGKILL);
  if (!reaped) {
    int status = 0;
    while (waitpid(leader, &status, 0) < 0 && errno == EINTR) {
    }
    code = exit_code_of(status);
  }
  return code;
}

pid_t spawn_program_in(const std::string& path, const std::vector<std::string>& args,
                       const sigset_t* child_mask, ChildInput input, const ChildGroup& group) {
  struct stat st;
  if (path.empty()) return -1;
  if (stat(path.c_str(), &st) != 0) return not_started(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return not_started(path, "not a regular file");
  // The child inherits the drive's current directory, the one that holds the program, as a
  // program started from DOS does; its path is made absolute so that it is still found there.
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::absolute(path, ec);
  if (ec) return not_started(path, ec.message());
  const std::string program_name = program.string();
  const std::string dir = program.parent_path().string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_name.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (int e = posix_spawn_file_actions_init(&actions)) return not_started(path, std::strerror(e));
  int e = posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (e == 0 && input == ChildInput::none)
    e = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (e != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return not_started(path, std::strerror(e));
  }
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  short flags = 0;
  if (child_mask) {
    posix_spawnattr_setsigmask(&attr, child_mask);
    flags |= POSIX_SPAWN_SETSIGMASK;
  }
  if (group.own) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  if (flags) posix_spawnattr_setflags(&attr, flags);
  pid_t pid;
  const int spawned =
      posix_spawn(&pid, program_name.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return not_started(path, spawn_failure(spawned));
  // The group takes the terminal at once. A child that reached the terminal even sooner was
  // stopped for it (SIGTTIN, SIGTTOU) and is continued by its caller's wait.
  if (group.own && group.terminal >= 0) tcsetpgrp(group.terminal, pid);
  return pid;
}

int exit_code_of(int status) {
  // glibc's posix_spawn reports a failed exec as its result, so an exit status is the program's.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int spawn_and_wait(const std::string& path, const std::vector<std::string>& args,
                   ChildInput input) {
  const pid_t pid = spawn_program(path, args, nullptr, input);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exit_code_of(status);
}
