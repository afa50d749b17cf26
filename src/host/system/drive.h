// The show's drive: the files that DOS sees on drive C:, wherever they really are.
//
// The PC names files on drive C: by DOS names and sees one directory, the drive's current one;
// a name with a directory part names nothing (dos_files.cpp). Behind that directory a drive may
// be a Linux directory, a folder inside a disk image or an archive, or bytes carried inside a web
// page. Every back end reads the show through a Drive, so where the files come from is decided
// once, by whoever builds the host.
//
// Names are found as DOS finds them: the exact name when there is one, else the first entry in
// name order that matches without regard to case (old disks carry INSTALL.WIN). Reading is in
// pieces, one held at a time, so a file of any size costs the same memory.
//
// Nothing on a drive whose files are not the machine's own (an image, an archive, a page) is ever
// run: such a drive has no host path for its files, and a program is started only from a host
// path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"

// One entry of the drive's directory.
struct DriveEntry {
  std::string name;        // the name as the drive stores it ("INSTALL.WIN")
  uint64_t size = 0;       // bytes (0 for a directory)
  bool directory = false;  // a directory: listed, never opened
};

// A file of the drive opened for reading, from its start.
class DriveFile {
 public:
  virtual ~DriveFile() = default;

  // Reads up to INTO.size() bytes into INTO: how many were read, 0 at the end, -1 when reading
  // failed (the file is then at an end).
  virtual long read(std::span<uint8_t> into) = 0;
};

class Drive {
 public:
  virtual ~Drive() = default;

  // What to call the drive in messages: a directory's absolute path, "disk.img",
  // "set.zip:DISK1".
  virtual std::string where() const = 0;

  // The entries of the drive's directory, in name order.
  virtual std::vector<DriveEntry> list() const = 0;

  // The entry that NAME names, found as DOS finds it; nullopt when none.
  virtual std::optional<DriveEntry> stat(const std::string& name) const {
    return find_drive_entry(list(), name);
  }

  // Opens the regular file NAME (found as stat finds it) for reading; null when there is none or
  // it cannot be opened, with the reason in WHY when it is given.
  virtual std::unique_ptr<DriveFile> open(const std::string& name,
                                          std::string* why = nullptr) const = 0;

  // The path on this machine of the file NAME, for a drive whose files are the machine's own;
  // empty otherwise, and always for a drive inside an image, an archive or a page.
  virtual std::string host_path(const std::string& name) const { return {}; }

  // What to call the file NAME (found as stat finds it) in messages: its host path when it has
  // one, else where() and the entry's name ("disk.img/INSTALL.WIN"; a drive inside an image or
  // an archive names it as SOURCE:PATH picks it, "disk.img:INSTALL.WIN").
  virtual std::string file_where(const std::string& name) const;

  // The entry of ENTRIES (in name order) that NAME names: the exact name, else the first that
  // matches without regard to case; nullopt when none.
  static std::optional<DriveEntry> find_drive_entry(const std::vector<DriveEntry>& entries,
                                                    const std::string& name);
};

// The size of the pieces read_drive_file_pieces hands over (the last may be shorter).
constexpr size_t drive_piece_bytes = 65536;

// Reads FILE from where it is and hands it to TAKE in pieces of drive_piece_bytes until it ends
// or TAKE wants no more, holding one piece at a time; false when reading failed.
bool read_pieces(DriveFile& file, const FilePieces& take);

// Reads the file NAME of DRIVE from its start and hands it to TAKE in pieces until it ends or
// TAKE wants no more, holding one piece at a time.
HostRead read_drive_file_pieces(const Drive& drive, const std::string& name,
                                const FilePieces& take);

// Reads the file NAME of DRIVE whole.
HostFile read_drive_file(const Drive& drive, const std::string& name);
