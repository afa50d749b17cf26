// Containers of show files that are not the machine's own directories: disk images and archives.
//
// A container is opened once from its bytes (a ByteSource: a file of this machine, or a file
// inside another container copied to an unnamed temporary file) and then answers two questions:
// what a folder holds, and the bytes of one file, read in pieces. Folders are named by paths of
// the container's own names joined with '/' ("" is the root, "DISK1/SETUP"). A ContainerDrive is
// a Drive whose directory is one folder of a container: the show sees that folder as the current
// directory of drive C:, and has no host path for any of it, so nothing in it is ever run.
//
// Every reader keeps to limits (container_limits) so that a hostile image or archive costs
// bounded time and memory: how many entries a folder may hold, how many bytes may be unpacked
// while an archive's directory is read, how deep containers may nest, how large a nested
// container may be.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/system/drive.h"

// Bytes that can be read at any offset.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes.
  virtual uint64_t size() const = 0;
  // Reads INTO.size() bytes at OFFSET into INTO; false when they are not all there or reading
  // failed.
  virtual bool read_at(uint64_t offset, std::span<uint8_t> into) const = 0;
};

// The bytes of the open file descriptor FD (taken over: closed with the source), as they are.
std::shared_ptr<ByteSource> fd_byte_source(int fd);

// The bytes of the regular file PATH; null with the reason in WHY when it cannot be opened.
std::shared_ptr<ByteSource> file_byte_source(const std::string& path, std::string& why);

// The bytes of memory held by the source (for tests and fuzzing).
std::shared_ptr<ByteSource> memory_byte_source(std::vector<uint8_t> bytes);

// What a hostile container may cost, at most.
struct ContainerLimits {
  uint32_t folder_entries = 65536;            // entries listed in one folder
  uint32_t archive_entries = 200000;          // entries of one archive
  uint64_t unpacked_listing = uint64_t(1) << 30;  // bytes unpacked while an archive is listed
  uint64_t nested_bytes = uint64_t(256) << 20;    // size of a container inside a container
  int nesting = 3;                             // containers inside containers, the outer one counted
};

// The limits every reader keeps to (tests may lower them).
ContainerLimits& container_limits();

class Container {
 public:
  virtual ~Container() = default;

  // What to call the container in messages ("disk.img", "set.zip", "set.zip:DISK1.IMG",
  // "set.zip:DISK1.IMG/INNER.ZIP").
  virtual std::string where() const = 0;

  // The kind of container, for messages ("FAT12 floppy image", "zip archive").
  virtual std::string kind() const = 0;

  // The entries of FOLDER in name order; false with the reason in WHY when the folder cannot be
  // read (a damaged directory; what could be read is in ENTRIES).
  virtual bool list(const std::string& folder, std::vector<DriveEntry>& entries,
                    std::string& why) const = 0;

  // Opens the regular file PATH (its exact names) for reading; null with WHY when it cannot be.
  virtual std::unique_ptr<DriveFile> open(const std::string& path, std::string& why) const = 0;
};

// What a file's first bytes make of it.
enum class ContainerKind { none, fat_image, archive };

// Which kind of container SOURCE holds, judged from its first bytes (the FAT readers' boot sector
// and partition table checks, then libarchive's own recognition).
ContainerKind sniff_container(const ByteSource& source);

// Opens SOURCE as the container it holds, called WHERE in messages; null with WHY when it holds
// none or it is damaged. DEPTH is how many containers it lies within (0 for a file of this
// machine).
std::shared_ptr<const Container> open_container(std::shared_ptr<ByteSource> source,
                                                const std::string& where, int depth,
                                                std::string& why);

// Opens the file PATH of CONTAINER as a container in its turn: its bytes are copied, in pieces,
// to an unnamed temporary file (at most container_limits().nested_bytes), then opened. Null with
// WHY when it cannot be, or when DEPTH (that of CONTAINER) leaves no room for nesting.
std::shared_ptr<const Container> open_nested_container(const Container& container,
                                                       const std::string& path, int depth,
                                                       std::string& why);

// A drive on the folder FOLDER of CONTAINER, which lies inside another container when NESTED.
class ContainerDrive : public Drive {
 public:
  ContainerDrive(std::shared_ptr<const Container> container, std::string folder, bool nested);
  std::string where() const override;
  // As SOURCE:PATH names it ("set.zip:INSTALL.WIN", "set.zip:DISK1/INSTALL.WIN").
  std::string file_where(const std::string& name) const override;
  std::vector<DriveEntry> list() const override;
  std::unique_ptr<DriveFile> open(const std::string& name, std::string* why) const override;

  // The folder of the container this drive shows.
  const std::string& folder() const { return folder_; }
  const Container& container() const { return *container_; }

 private:
  std::shared_ptr<const Container> container_;
  std::string folder_;
  bool nested_;
};

// FOLDER and NAME joined with '/' (FOLDER "" is the root).
std::string join_container_path(const std::string& folder, const std::string& name);

// What to call PATH (a folder or file of the container called WHERE) in messages: as SOURCE:PATH
// picks it, "set.zip:DISK1/INSTALL.WIN"; WHERE itself for PATH "". A NESTED container's name
// holds the ':' already ("set.zip:DISK1.IMG"), so its paths go on with '/'.
std::string where_in_container(const std::string& where, bool nested, const std::string& path);
