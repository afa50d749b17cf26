// Temporary names, renames into place, and checked writes.
#include "host/tables/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/tables/shown_text.h"

const char* const link_in_the_way =
    "a symbolic link is in the way (winshow never writes through a link; remove it or choose "
    "another name)";

namespace {
// Writes all of DATA to FD; false with errno set.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Six letters for a temporary name.
std::string random_letters() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned long seed = (unsigned long)getpid() * 2654435761u ^ (unsigned long)time(nullptr) ^
                               ++counter * 40503u;
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = (unsigned char)(seed >> (i * 5));
  }
  std::string s;
  for (unsigned char b : bytes) s += letters[b % (sizeof letters - 1)];
  return s;
}

const char* const foreign_link_advice =
    " (winshow follows a link to a folder only when it is yours, root's, or that of the owner of "
    "the folder that holds it; remove it or choose another name)";

// Whether the symbolic link LINK, in the folder HOLDER, may be followed: it is the user's own,
// root's, or the folder owner's.
bool link_may_be_followed(const struct stat& link, const struct stat& holder) {
  return link.st_uid == geteuid() || link.st_uid == 0 || link.st_uid == holder.st_uid;
}

// Closes FD, keeping errno.
void close_keeping_errno(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
}

// Follows PATH from the folder AT (an O_PATH descriptor, taken over) one name at a time, each
// opened with O_NOFOLLOW, so that every symbolic link met on the way, in PATH or in the target of
// a link, is seen (its owner and its target read from the link opened, never from its name
// again) and followed only when it may be; the folders missing are made when MAKE is set.
// LINKS_LEFT counts the links that may still be followed. Gives the folder's descriptor
// (O_PATH), or -1 with errno set, or -1 with REFUSED set to the path of a link that may not be
// followed (errno 0).
int walk_folders(int at, const std::string& path, bool make, int& links_left, std::string& refused) {
  for (size_t start = 0; at >= 0 && start < path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, end - start);
    const size_t name_start = start;
    start = end + 1;
    if (name.empty() || name == ".") continue;
    int next = openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && make &&
        (mkdirat(at, name.c_str(), 0777) == 0 || errno == EEXIST))
      next = openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st, holder;
    if (next >= 0 && (fstat(next, &st) != 0 || (S_ISLNK(st.st_mode) && fstat(at, &holder) != 0))) {
      close_keeping_errno(next);
      next = -1;
    }
    if (next >= 0 && S_ISLNK(st.st_mode)) {
      if (!link_may_be_followed(st, holder)) {
        refused = path.substr(0, end);
        ::close(next);
        ::close(at);
        errno = 0;
        return -1;
      }
      char target[PATH_MAX];
      const ssize_t n = readlinkat(next, "", target, sizeof target);
      close_keeping_errno(next);
      next = -1;
      if (--links_left < 0) errno = ELOOP;
      else if (n >= ssize_t(sizeof target)) errno = ENAMETOOLONG;
      else if (n == 0) errno = ENOENT;
      else if (n > 0) next = target[0] == '/' ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                              : fcntl(at, F_DUPFD_CLOEXEC, 0);
      if (next >= 0) {
        next = walk_folders(next, std::string(target, size_t(n)), make, links_left, refused);
        // A link refused in a relative target is named from the folder of the link that led there.
        if (next < 0 && !refused.empty() && refused[0] != '/') refused = path.substr(0, name_start) + refused;
      }
    } else if (next >= 0 && !S_ISDIR(st.st_mode)) {
      ::close(next);
      next = -1;
      errno = ENOTDIR;
    }
    close_keeping_errno(at);
    at = next;
  }
  return at;
}
}  // namespace

OutputFolder::~OutputFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFolder::open(const std::string& dir, bool make, std::string& reason) {
  return open_named(dir, make, reason, dir);
}

bool OutputFolder::open_named(const std::string& dir, bool make, std::string& reason,
                              const std::string& named) {
  path_ = dir;
  link_refused_ = false;
  // Links on the way are followed as the kernel follows them in shared folders (sticky and
  // writable by all), here in every folder: a link that someone else planted in a folder that is
  // not theirs never leads an output elsewhere, while the user's own links to their folders work.
  int links_left = 40;  // as many as the kernel follows before ELOOP
  std::string refused;
  int found = -1;
  errno = ENOENT;
  if (!dir.empty()) found = ::open(dir[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (found >= 0) found = walk_folders(found, dir, make, links_left, refused);
  fd_ = found < 0 ? -1 : openat(found, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (found >= 0) close_keeping_errno(found);
  if (!refused.empty()) {
    link_refused_ = true;
    reason = std::string("a symbolic link of another user is in the way") +
             (refused == named ? "" : " at " + shown_text(refused)) + foreign_link_advice;
    return false;
  }
  if (fd_ < 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

bool OutputFolder::open_for_file(const std::string& path, std::string& name, std::string& reason) {
  const size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    path_ = dir;
    reason = std::strerror(EISDIR);
    return false;
  }
  if (!open_named(dir, false, reason, path)) return false;
  path_ = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return true;
}

std::string OutputFolder::path_of(const std::string& name) const {
  if (path_.empty()) return name;
  return path_.back() == '/' ? path_ + name : path_ + "/" + name;
}

bool WholeFile::begin(const OutputFolder& folder, const std::string& name, std::string& reason) {
  abandon();
  dir_ = folder.fd();
  name_ = name;
  struct stat st;
  if (fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      reason = link_in_the_way;
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      reason = std::strerror(EISDIR);
      return false;
    }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
      // Not a file that can be replaced: written as it is, still never through a link.
      fd_ = openat(dir_, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) {
        reason = std::strerror(errno);
        return false;
      }
      direct_ = true;
      return true;
    }
  } else if (errno != ENOENT) {
    reason = std::strerror(errno);
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = "." + name + "." + random_letters();
    fd_ = openat(dir_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  reason = std::strerror(errno);
  temp_.clear();
  return false;
}

bool WholeFile::begin_on(int fd, std::string& reason) {
  abandon();
  fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) {
    reason = std::strerror(errno);
    return false;
  }
  direct_ = true;
  return true;
}

bool WholeFile::begin_path(OutputFolder& folder, const std::string& path, std::string& reason) {
  if (path == "-") return begin_on(STDOUT_FILENO, reason);
  std::string name;
  return folder.open_for_file(path, name, reason) && begin(folder, name, reason);
}

bool WholeFile::write(const void* data, size_t size, std::string& reason) {
  if (fd_ < 0) {
    reason = std::strerror(EBADF);
    return false;
  }
  if (write_all(fd_, static_cast<const char*>(data), size)) return true;
  reason = std::strerror(errno);
  return false;
}

bool WholeFile::commit(std::string& reason) {
  if (fd_ >= 0 && ::close(fd_) != 0 && errno != EINTR) {
    fd_ = -1;
    reason = std::strerror(errno);
    abandon();
    return false;
  }
  fd_ = -1;
  if (direct_) {
    direct_ = false;
    return true;
  }
  if (temp_.empty()) {
    reason = std::strerror(EBADF);
    return false;
  }
  // A link planted while the file was written is not replaced unseen either.
  struct stat st;
  if (fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    reason = link_in_the_way;
    abandon();
    return false;
  }
  if (renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) {
    reason = std::strerror(errno);
    abandon();
    return false;
  }
  temp_.clear();
  return true;
}

void WholeFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  direct_ = false;
  if (!temp_.empty()) unlinkat(dir_, temp_.c_str(), 0);
  temp_.clear();
}

bool write_whole_file(const OutputFolder& folder, const std::string& name, const void* data,
                      size_t size, std::string& reason) {
  WholeFile f;
  return f.begin(folder, name, reason) && f.write(data, size, reason) && f.commit(reason);
}

bool write_standard_output(std::string_view text, std::string& reason, int fd) {
  // SIGPIPE is held back for the write, and one that it raised is taken, so that a closed pipe
  // comes back as EPIPE.
  sigset_t pipe_only, before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
  std::fflush(stdout);
  if (fd == STDERR_FILENO) std::fflush(stderr);
  const bool ok = write_all(fd, text.data(), text.size());
  const int error = errno;
  if (!ok && error == EPIPE && !sigismember(&before, SIGPIPE)) {
    const timespec none = {0, 0};
    sigtimedwait(&pipe_only, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!ok) reason = std::strerror(error);
  return ok;
}
