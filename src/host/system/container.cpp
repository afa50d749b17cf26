// What containers share: byte sources, recognising a container, nesting one in another, and the
// drive on a folder of one.
#include "host/system/container.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/system/archive_reader.h"
#include "host/system/fat_image.h"

namespace {
// A ByteSource over an open descriptor, which it owns and closes when destroyed. The size is fixed
// at construction. Reads go through pread, which takes its own offset, so where earlier writes
// left the descriptor's position does not matter.
class FdSource : public ByteSource {
 public:
  FdSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FdSource() override { close(fd_); }
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, std::span<uint8_t> into) const override {
    // Subtracting after the first test keeps offset + length from overflowing. With a size of 100
    // and an offset of 90, a read of 20 fails because 20 > 10; nothing is read in part.
    if (offset > size_ || into.size() > size_ - offset) return false;
    size_t done = 0;
    while (done < into.size()) {
      const ssize_t n = pread(fd_, into.data() + done, into.size() - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // Zero bytes here means that the file ends before the size taken at opening, so the read
      // fails rather than leave the rest of INTO unfilled.
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool read_at(uint64_t offset, std::span<uint8_t> into) const override {
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset) return false;
    // An empty span or vector may hold a null pointer, which memcpy must not be given even for
    // zero bytes.
    if (!into.empty()) std::memcpy(into.data(), bytes_.data() + offset, into.size());
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};
}  // namespace

// Takes over FD in either case: the source closes it later, or it is closed here when fstat fails.
// The caller must not close it again.
std::shared_ptr<ByteSource> fd_byte_source(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_shared<FdSource>(fd, uint64_t(st.st_size));
}

std::shared_ptr<ByteSource> file_byte_source(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = "not a regular file";
    close(fd);
    return nullptr;
  }
  return std::make_shared<FdSource>(fd, uint64_t(st.st_size));
}

std::shared_ptr<ByteSource> memory_byte_source(std::vector<uint8_t> bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

// One object for the whole process, handed out by reference, so a change made through it holds for
// later checks everywhere.
ContainerLimits& container_limits() {
  static ContainerLimits limits;
  return limits;
}

ContainerKind sniff_container(const ByteSource& source) {
  // The FAT test comes first, so a source that would pass both tests is opened as a disk image.
  if (looks_like_fat_image(source)) return ContainerKind::fat_image;
  // libarchive wants a source it can keep: a view of the same bytes.
  struct View : ByteSource {
    // Borrowed, not owned. This holds because looks_like_archive frees its libarchive handle, and
    // the view with it, before it returns.
    const ByteSource& of;
    explicit View(const ByteSource& source) : of(source) {}
    uint64_t size() const override { return of.size(); }
    bool read_at(uint64_t o, std::span<uint8_t> i) const override { return of.read_at(o, i); }
  };
  if (looks_like_archive(std::make_shared<View>(source))) return ContainerKind::archive;
  return ContainerKind::none;
}

std::shared_ptr<const Container> open_container(std::shared_ptr<ByteSource> source,
                                                const std::string& where, int depth,
                                                std::string& why) {
  // DEPTH counts the containers around this one, 0 for the outermost. With nesting at 3, depths 0,
  // 1 and 2 are opened and 3 is refused.
  if (depth >= container_limits().nesting) {
    why = "it lies " + std::to_string(depth) + " containers deep, deeper than " +
          std::to_string(container_limits().nesting - 1) + " are opened";
    return nullptr;
  }
  switch (sniff_container(*source)) {
    case ContainerKind::fat_image: return open_fat_image(std::move(source), where, why);
    case ContainerKind::archive: return open_archive(std::move(source), where, why);
    case ContainerKind::none: break;
  }
  // A file named as a disk image is told what the FAT reader finds wrong with it.
  for (const char* end : {".img", ".ima", ".dsk", ".vfd", ".flp"}) {
    const size_t n = std::strlen(end);
    if (where.size() > n && strcasecmp(where.c_str() + where.size() - n, end) == 0) {
      // Called just for the WHY it leaves; its result is dropped and the answer is null.
      open_fat_image(std::move(source), where, why);
      return nullptr;
    }
  }
  why = "it is neither a folder, a disk image nor an archive that winshow reads";
  return nullptr;
}

std::shared_ptr<const Container> open_nested_container(const Container& container,
                                                       const std::string& path, int depth,
                                                       std::string& why) {
  const std::string where = where_in_container(container.where(), depth > 0, path);
  // The same limit that open_container applies to depth + 1, tested before anything is unpacked to
  // disk.
  if (depth + 1 >= container_limits().nesting) {
    why = "it lies inside " + std::to_string(depth + 1) + " containers; at most " +
          std::to_string(container_limits().nesting - 1) + " levels are opened";
    return nullptr;
  }
  std::unique_ptr<DriveFile> file = container.open(path, why);
  if (!file) return nullptr;
  FILE* spool = std::tmpfile();
  if (!spool) {
    why = std::string("no temporary file: ") + std::strerror(errno);
    return nullptr;
  }
  // fclose closes the stream's own descriptor, so a duplicate keeps the temporary file alive. The
  // system deletes the file once this last descriptor is closed.
  const int fd = dup(fileno(spool));
  std::fclose(spool);
  if (fd < 0) {
    why = std::string("no temporary file: ") + std::strerror(errno);
    return nullptr;
  }
  // Closes the descriptor on each early return below, until the byte source takes it over.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) close(fd);
    }
  } closer{fd};
  std::vector<uint8_t> piece(drive_piece_bytes);
  uint64_t total = 0;
  for (;;) {
    const long n = file->read(piece);
    if (n < 0) {
      why = "it cannot be unpacked (damaged)";
      return nullptr;
    }
    if (n == 0) break;
    total += uint64_t(n);
    // Tested before the piece is written, so the temporary file never grows past nested_bytes,
    // whatever size the member claims.
    if (total > container_limits().nested_bytes) {
      why = "it unpacks to more than " + std::to_string(container_limits().nested_bytes >> 20) +
            " MiB, more than a container inside another may";
      return nullptr;
    }
    // write may take just part of the piece; the loop goes on from where it stopped.
    for (long done = 0; done < n;) {
      const ssize_t w = write(fd, piece.data() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        why = std::string("the temporary file cannot be written: ") + std::strerror(errno);
        return nullptr;
      }
      done += w;
    }
  }
  // fd_byte_source closes the descriptor even when it fails, so the guard must let go first or it
  // would be closed twice.
  closer.fd = -1;
  std::shared_ptr<ByteSource> source = fd_byte_source(fd);
  if (!source) {
    why = "the temporary file cannot be read";
    return nullptr;
  }
  return open_container(std::move(source), where, depth + 1, why);
}

std::string join_container_path(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// A ':' follows the outermost container and a '/' any deeper one: "a.zip" with "b/c.img" gives
// "a.zip:b/c.img", and "d.exe" inside that gives "a.zip:b/c.img/d.exe".
std::string where_in_container(const std::string& where, bool nested, const std::string& path) {
  return path.empty() ? where : where + (nested ? "/" : ":") + path;
}

ContainerDrive::ContainerDrive(std::shared_ptr<const Container> container, std::string folder,
                               bool nested)
    : container_(std::move(container)), folder_(std::move(folder)), nested_(nested) {}

std::string ContainerDrive::where() const {
  return where_in_container(container_->where(), nested_, folder_);
}

std::string ContainerDrive::file_where(const std::string& name) const {
  const std::optional<DriveEntry> entry = stat(name);
  return where_in_container(container_->where(), nested_,
                            join_container_path(folder_, entry ? entry->name : name));
}

std::vector<DriveEntry> ContainerDrive::list() const {
  std::vector<DriveEntry> entries;
  std::string why;
  // The reason for a failure is dropped; an archive without this folder gives an empty list.
  container_->list(folder_, entries, why);
  return entries;
}

std::unique_ptr<DriveFile> ContainerDrive::open(const std::string& name, std::string* why) const {
  std::string reason;
  // stat supplies the entry's own spelling of the name, which the container is then asked for; an
  // archive finds members by exact path.
  std::optional<DriveEntry> e = stat(name);
  std::unique_ptr<DriveFile> file;
  if (!e) reason = "no such file";
  else if (e->directory) reason = "a folder";
  else file = container_->open(join_container_path(folder_, e->name), reason);
  if (!file && why) *why = reason;
  return file;
}
