// A drive whose files are bytes held in memory: the show carried inside a web page.
//
// The files are given whole when the drive is made and never change. Their names are kept as
// given and found as DOS finds them (Drive::find_drive_entry). Such a drive has no host path, so
// nothing on it is ever run.
#pragma once

#include <string>
#include <vector>

#include "host/system/drive.h"

// One file of a memory drive.
struct MemoryFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

class MemoryDrive : public Drive {
 public:
  // A drive called WHERE in messages, holding FILES (any order; listed in name order).
  MemoryDrive(std::string where, std::vector<MemoryFile> files);

  std::string where() const override { return where_; }
  std::vector<DriveEntry> list() const override;
  std::unique_ptr<DriveFile> open(const std::string& name, std::string* why = nullptr) const override;

 private:
  std::string where_;
  std::vector<MemoryFile> files_;  // in name order
};
