// Directory lookup, whole-file reads and child programs for both hosts.
#include "host/host_files.h"

#include <dirent.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

// Finds files by name whatever its case, reads them whole and runs child programs to their end.
// The functions share no state; a path from find_in_dir can go straight to the other two, which
// treat an empty one as a failure. Failures show only in the results: an empty string, found left
// false, or -1.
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
  // readdir gives no fixed order, so sorting makes the choice the same each time.
  std::sort(matches.begin(), matches.end());
  return dir + "/" + matches.front();
}

HostFile read_host_file(const std::string& path) {
  HostFile f;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return f;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return f;
  f.found = true;
  unsigned char chunk[65536];
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, in);
    // The bytes of a short read are added before the error check, so what came ahead of a failure
    // is kept.
    f.bytes.insert(f.bytes.end(), chunk, chunk + n);
    if (n < sizeof chunk) {
      f.read_error = std::ferror(in) != 0;
      break;
    }
  }
  std::fclose(in);
  return f;
}

int spawn_and_wait(const std::string& path, const std::vector<std::string>& args) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // The entries point into path and args and end with a null pointer, as posix_spawn requires.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn runs the file itself, never through a shell, so nothing in a name is interpreted.
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // EINTR means that a signal interrupted the wait, not that the child has ended.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) {
    // glibc reports an exec failure of the child as exit status 127.
    return WEXITSTATUS(status);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}
