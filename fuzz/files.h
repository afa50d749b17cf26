// Files for the fuzz targets that run winshow on a show in a folder of their own: reading and
// writing them whole, and counting the process's open descriptors (a run must leave none open).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace fuzz_files {
// PATH's bytes, or nothing when it cannot be read.
inline std::string read(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

// Writes BYTES to PATH (made with MODE, or emptied); false when it cannot be written whole.
inline bool write(const std::string& path, std::string_view bytes, mode_t mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) {
      close(fd);
      return false;
    }
    at += size_t(n);
  }
  return close(fd) == 0;
}

// How many descriptors the process has open (the listing's own among them).
inline int open_descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}
}  // namespace fuzz_files
