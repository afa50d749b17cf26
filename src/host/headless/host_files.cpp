// Directory lookup, file reads (whole or in pieces) and child programs for both hosts.
#include "host/headless/host_files.h"

#include <dirent.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

extern char** environ;

std::string find_in_dir(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::vector<std::string> matches;
  bool exact = false;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (entry == name) exact = true;
    else if (strcasecmp(entry.c_str(), name.c_str()) == 0) matches.push_back(entry);
  }
  closedir(d);
  if (exact) return dir + "/" + name;
  if (matches.empty()) return {};
  std::sort(matches.begin(), matches.end());
  return dir + "/" + matches.front();
}

HostFile read_host_file(const std::string& path) {
  HostFile f;
  const HostRead r = read_host_file_pieces(path, [&](std::span<const uint8_t> piece) {
    f.bytes.insert(f.bytes.end(), piece.begin(), piece.end());
    return true;
  });
  f.found = r.found;
  f.read_error = r.read_error;
  return f;
}

HostRead read_host_file_pieces(const std::string& path, const FilePieces& take) {
  HostRead r;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return r;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return r;
  r.found = true;
  unsigned char chunk[65536];
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, in);
    if (n > 0 && !take(std::span<const uint8_t>(chunk, n))) break;
    if (n < sizeof chunk) {
      r.read_error = std::ferror(in) != 0;
      break;
    }
  }
  std::fclose(in);
  return r;
}

int spawn_and_wait(const std::string& path, const std::vector<std::string>& args) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // The child inherits the drive's current directory, the one that holds the program, as a
  // program started from DOS does; its path is made absolute so that it is still found there.
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::absolute(path, ec);
  if (ec) return -1;
  const std::string program_name = program.string();
  const std::string dir = program.parent_path().string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_name.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  pid_t pid;
  // posix_spawn runs the file itself, never through a shell, so nothing in a name is interpreted.
  const int spawned =
      posix_spawn(&pid, program_name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) {
    // glibc reports an exec failure of the child as exit status 127.
    return WEXITSTATUS(status);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}
