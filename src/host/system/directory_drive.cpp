// The directory drive: readdir for the names, stat for what they are, plain read(2) for the
// bytes. A name is looked for by one pass over the directory, as DOS would: the exact name, else
// the first in name order that matches without regard to case.
#include "host/system/directory_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {
// A file of this machine open for reading.
class HostFileReader : public DriveFile {
 public:
  explicit HostFileReader(int fd) : fd_(fd) {}
  ~HostFileReader() override { close(fd_); }

  long read(std::span<uint8_t> into) override {
    if (ended_) return 0;
    for (;;) {
      const ssize_t n = ::read(fd_, into.data(), into.size());
      if (n >= 0) return long(n);
      if (errno == EINTR) continue;
      ended_ = true;
      return -1;
    }
  }

 private:
  int fd_;
  bool ended_ = false;
};

// DIR as an absolute path without a trailing slash, for saying where a file was looked for.
std::string absolute_dir(const std::string& dir) {
  std::error_code ec;
  std::string where = std::filesystem::absolute(dir, ec).lexically_normal().string();
  if (ec) return dir;
  if (where.size() > 1 && where.back() == '/') where.pop_back();
  return where;
}

bool dot_entry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

class DirectoryDrive : public Drive {
 public:
  explicit DirectoryDrive(std::string dir) : dir_(std::move(dir)) {}

  std::string where() const override { return absolute_dir(dir_); }

  std::vector<DriveEntry> list() const override {
    std::vector<DriveEntry> entries;
    DIR* d = opendir(dir_.c_str());
    if (!d) return entries;
    while (dirent* e = readdir(d)) {
      if (dot_entry(e->d_name)) continue;
      DriveEntry entry{e->d_name};
      struct stat st;
      if (::stat((dir_ + "/" + entry.name).c_str(), &st) == 0) {
        entry.directory = S_ISDIR(st.st_mode);
        if (S_ISREG(st.st_mode)) entry.size = uint64_t(st.st_size);
      }
      entries.push_back(std::move(entry));
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const DriveEntry& a, const DriveEntry& b) { return a.name < b.name; });
    return entries;
  }

  std::optional<DriveEntry> stat(const std::string& name) const override {
    const std::string found = find(name);
    if (found.empty()) return std::nullopt;
    DriveEntry entry{found};
    struct stat st;
    if (::stat((dir_ + "/" + found).c_str(), &st) == 0) {
      entry.directory = S_ISDIR(st.st_mode);
      if (S_ISREG(st.st_mode)) entry.size = uint64_t(st.st_size);
    }
    return entry;
  }

  std::unique_ptr<DriveFile> open(const std::string& name, std::string* why) const override {
    const std::string found = find(name);
    if (found.empty()) {
      if (why) *why = std::strerror(ENOENT);
      return nullptr;
    }
    return open_host_file(dir_ + "/" + found, why);
  }

  std::string host_path(const std::string& name) const override {
    const std::string found = find(name);
    return found.empty() ? std::string() : dir_ + "/" + found;
  }

 private:
  // The name of the entry that NAME names, as DOS finds it; empty when none.
  std::string find(const std::string& name) const {
    DIR* d = opendir(dir_.c_str());
    if (!d) return {};
    std::string folded;
    bool exact = false;
    while (dirent* e = readdir(d)) {
      if (dot_entry(e->d_name)) continue;
      if (name == e->d_name) {
        exact = true;
        break;
      }
      if (strcasecmp(e->d_name, name.c_str()) == 0 && (folded.empty() || e->d_name < folded))
        folded = e->d_name;
    }
    closedir(d);
    return exact ? name : folded;
  }

  std::string dir_;
};
}  // namespace

std::unique_ptr<Drive> open_directory_drive(const std::string& dir) {
  return std::make_unique<DirectoryDrive>(dir);
}

std::unique_ptr<DriveFile> open_host_file(const std::string& path, std::string* why) {
  // stat first: a FIFO or a device is never opened, so opening cannot block.
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    if (why) *why = std::strerror(path.empty() ? ENOENT : errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    if (why) *why = "not a regular file";
    return nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<HostFileReader>(fd);
}

HostFile read_host_file(const std::string& path) {
  HostFile f;
  std::unique_ptr<DriveFile> file = open_host_file(path);
  if (!file) return f;
  f.found = true;
  f.read_error = !read_pieces(*file, [&](std::span<const uint8_t> piece) {
    f.bytes.insert(f.bytes.end(), piece.begin(), piece.end());
    return true;
  });
  return f;
}
