// The drive of a web page: files held in memory, listed in name order, found as DOS finds them,
// read in pieces to their end, and never a host path (nothing of a page is ever started).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/system/memory_drive.h"

namespace {
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(MemoryDriveTest, ListsInNameOrderAndFindsNamesAsDosDoes) {
  const MemoryDrive drive("this page", {{"install.win", bytes_of("P 0\n")},
                                        {"INSTALL.WIN", bytes_of("B x,1,7\n")},
                                        {"README", bytes_of("")}});
  EXPECT_EQ(drive.where(), "this page");
  const std::vector<DriveEntry> entries = drive.list();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "INSTALL.WIN");
  EXPECT_EQ(entries[1].name, "README");
  EXPECT_EQ(entries[2].name, "install.win");
  EXPECT_EQ(entries[0].size, 8u);
  // The exact name first, else the first in name order that matches in any case.
  const struct {
    const char* asked;
    const char* found;  // nullptr: none
  } cases[] = {{"install.win", "install.win"}, {"INSTALL.WIN", "INSTALL.WIN"},
               {"Install.Win", "INSTALL.WIN"}, {"readme", "README"}, {"install.exe", nullptr}};
  for (const auto& c : cases) {
    const std::optional<DriveEntry> e = drive.stat(c.asked);
    if (!c.found) {
      EXPECT_FALSE(e) << c.asked;
      continue;
    }
    ASSERT_TRUE(e) << c.asked;
    EXPECT_EQ(e->name, c.found) << c.asked;
    EXPECT_EQ(read_drive_file(drive, c.asked).bytes,
              bytes_of(std::string(c.found) == "install.win" ? "P 0\n"
                       : std::string(c.found) == "README"    ? ""
                                                             : "B x,1,7\n"))
        << c.asked;
  }
  EXPECT_EQ(drive.host_path("install.win"), "");
}

TEST(MemoryDriveTest, ReadsAFileLargerThanAPieceWholeAndSaysWhyAMissingOneIsNot) {
  std::vector<uint8_t> big(drive_piece_bytes * 2 + 123);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  const MemoryDrive drive("this page", {{"install.win", big}});
  std::vector<size_t> pieces;
  std::vector<uint8_t> read;
  const HostRead r = read_drive_file_pieces(drive, "install.win", [&](std::span<const uint8_t> p) {
    pieces.push_back(p.size());
    read.insert(read.end(), p.begin(), p.end());
    return true;
  });
  EXPECT_TRUE(r.found);
  EXPECT_FALSE(r.read_error);
  EXPECT_EQ(pieces, (std::vector<size_t>{drive_piece_bytes, drive_piece_bytes, 123}));
  EXPECT_EQ(read, big);
  std::string why;
  EXPECT_EQ(drive.open("install.exe", &why), nullptr);
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_FALSE(read_drive_file(drive, "install.exe").found);
}
}  // namespace
