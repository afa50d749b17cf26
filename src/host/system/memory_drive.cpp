// The files of a memory drive, read in pieces from the bytes it holds.
#include "host/system/memory_drive.h"

#include <algorithm>
#include <cstring>

namespace {
// A file being read: where it has got to in bytes the drive keeps.
class MemoryDriveFile : public DriveFile {
 public:
  explicit MemoryDriveFile(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  long read(std::span<uint8_t> into) override {
    const size_t n = std::min(into.size(), bytes_.size() - at_);
    if (n) std::memcpy(into.data(), bytes_.data() + at_, n);
    at_ += n;
    return long(n);
  }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};
}  // namespace

MemoryDrive::MemoryDrive(std::string where, std::vector<MemoryFile> files)
    : where_(std::move(where)), files_(std::move(files)) {
  std::stable_sort(files_.begin(), files_.end(),
                   [](const MemoryFile& a, const MemoryFile& b) { return a.name < b.name; });
}

std::vector<DriveEntry> MemoryDrive::list() const {
  std::vector<DriveEntry> entries;
  for (const MemoryFile& f : files_) entries.push_back({f.name, f.bytes.size(), false});
  return entries;
}

std::unique_ptr<DriveFile> MemoryDrive::open(const std::string& name, std::string* why) const {
  const std::optional<DriveEntry> entry = stat(name);
  if (!entry) {
    if (why) *why = "No such file or directory";
    return nullptr;
  }
  for (const MemoryFile& f : files_)
    if (f.name == entry->name) return std::make_unique<MemoryDriveFile>(f.bytes);
  return nullptr;
}
