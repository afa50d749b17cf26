// What every drive shares: finding a name as DOS does, and reading in pieces.
#include "host/system/drive.h"

#include <strings.h>

// Looks names up in a listing and passes file bytes through a callback: read_drive_file gathers
// what read_drive_file_pieces hands it, which opens the file and leaves the loop to read_pieces.
std::optional<DriveEntry> Drive::find_drive_entry(const std::vector<DriveEntry>& entries,
                                                  const std::string& name) {
  const DriveEntry* folded = nullptr;
  for (const DriveEntry& e : entries) {
    if (e.name == name) return e;
    // Only remembered, since an exact match may still follow: asked for "a.win", "A.WIN" gives way
    // to a later "a.win".
    if (!folded && strcasecmp(e.name.c_str(), name.c_str()) == 0) folded = &e;
  }
  if (folded) return *folded;
  return std::nullopt;
}

std::string Drive::file_where(const std::string& name) const {
  if (std::string path = host_path(name); !path.empty()) return path;
  const std::optional<DriveEntry> entry = stat(name);
  return where() + "/" + (entry ? entry->name : name);
}

bool read_pieces(DriveFile& file, const FilePieces& take) {
  std::vector<uint8_t> piece(drive_piece_bytes);
  for (;;) {
    const long n = file.read(piece);
    if (n < 0) return false;
    if (n == 0) return true;
    // Stopping early counts as success; the next read overwrites the buffer, so TAKE must copy
    // what it keeps.
    if (!take(std::span<const uint8_t>(piece.data(), size_t(n)))) return true;
  }
}

HostRead read_drive_file_pieces(const Drive& drive, const std::string& name,
                                const FilePieces& take) {
  HostRead r;
  std::unique_ptr<DriveFile> file = drive.open(name);
  if (!file) return r;
  r.found = true;
  // A lookup separate from the open, so the size may differ from the bytes handed over.
  if (const std::optional<DriveEntry> entry = drive.stat(name)) r.size = entry->size;
  r.read_error = !read_pieces(*file, take);
  return r;
}

HostFile read_drive_file(const Drive& drive, const std::string& name) {
  HostFile f;
  const HostRead r = read_drive_file_pieces(drive, name, [&](std::span<const uint8_t> piece) {
    f.bytes.insert(f.bytes.end(), piece.begin(), piece.end());
    return true;
  });
  f.found = r.found;
  // After a read error, bytes still holds the pieces that came before it.
  f.read_error = r.read_error;
  return f;
}
