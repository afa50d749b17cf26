// The drive: names found as DOS finds them, what is listed and what may be opened, reading in
// pieces, and where a file is said to be; the Linux directory as the drive, and a drive whose
// files are not this machine's (no host path, so nothing of it is started).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/system/child_program.h"
#include "host/system/directory_drive.h"
#include "host/system/drive.h"
#include "host/system/notes.h"
#include "host/system/show_file.h"
#include "support/run_winshow.h"

namespace {
std::vector<std::string> names_of(const std::vector<DriveEntry>& entries) {
  std::vector<std::string> names;
  for (const DriveEntry& e : entries) names.push_back(e.name);
  return names;
}

// A drive held in memory, as a drive inside an image or a page is: no host paths.
class MemoryDrive : public Drive {
 public:
  explicit MemoryDrive(std::vector<std::pair<std::string, std::string>> files)
      : files_(std::move(files)) {}
  std::string where() const override { return "disk.img"; }
  std::vector<DriveEntry> list() const override {
    std::vector<DriveEntry> entries;
    for (const auto& [name, bytes] : files_) entries.push_back({name, bytes.size(), false});
    return entries;
  }
  std::unique_ptr<DriveFile> open(const std::string& name, std::string* why) const override {
    const std::optional<DriveEntry> e = stat(name);
    if (!e) {
      if (why) *why = "no such file";
      return nullptr;
    }
    for (const auto& [n, bytes] : files_)
      if (n == e->name) return std::make_unique<Bytes>(bytes);
    return nullptr;
  }

 private:
  struct Bytes : DriveFile {
    explicit Bytes(std::string b) : bytes(std::move(b)) {}
    long read(std::span<uint8_t> into) override {
      const size_t n = std::min(into.size(), bytes.size() - at);
      std::copy(bytes.begin() + long(at), bytes.begin() + long(at + n), into.begin());
      at += n;
      return long(n);
    }
    std::string bytes;
    size_t at = 0;
  };
  std::vector<std::pair<std::string, std::string>> files_;  // in name order
};
}  // namespace

TEST(Drive, NamesAreFoundAsDosFindsThem) {
  const std::vector<DriveEntry> entries = {
      {"INSTALL.WIN"}, {"Install.Win"}, {"README"}, {"install.win"}, {"setup.exe"}};
  struct Case {
    std::string asked, found;  // found empty: none
  } cases[] = {
      {"install.win", "install.win"},  // the exact name wins over earlier folded ones
      {"INSTALL.WIN", "INSTALL.WIN"},
      {"iNsTaLl.WiN", "INSTALL.WIN"},  // else the first in name order, whatever the case
      {"SETUP.EXE", "setup.exe"},
      {"readme", "README"},
      {"install.exe", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::optional<DriveEntry> e = Drive::find_drive_entry(entries, c.asked);
    EXPECT_EQ(e ? e->name : "", c.found) << "asked for '" << c.asked << "'";
  }
}

TEST(DirectoryDrive, ListsAndFindsTheDirectorysEntries) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/Install.Win", "P 1\n");
  write_file(dir + "/INSTALL.WIN", "P 2\n");
  write_file(dir + "/data.bin", std::string(300, 'x'));
  mkdir((dir + "/SUB").c_str(), 0755);
  const std::unique_ptr<Drive> drive = open_directory_drive(dir);

  const std::vector<DriveEntry> entries = drive->list();
  EXPECT_EQ(names_of(entries), (std::vector<std::string>{"INSTALL.WIN", "Install.Win", "SUB", "data.bin"}))
      << "in name order, without . and ..";
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3].size, 300u);
  EXPECT_TRUE(entries[2].directory);
  EXPECT_FALSE(entries[0].directory);

  EXPECT_EQ(drive->stat("install.win")->name, "INSTALL.WIN");
  EXPECT_EQ(drive->stat("Install.Win")->name, "Install.Win");
  EXPECT_EQ(drive->stat("DATA.BIN")->size, 300u);
  EXPECT_FALSE(drive->stat("install.exe"));
  EXPECT_FALSE(drive->stat("."));
  EXPECT_EQ(drive->host_path("install.win"), dir + "/INSTALL.WIN");
  EXPECT_EQ(drive->host_path("install.exe"), "");
  EXPECT_EQ(drive->file_where("data.bin"), dir + "/data.bin");
  EXPECT_EQ(drive->where(), dir);
  EXPECT_EQ(read_drive_file(*drive, "install.win").bytes, std::vector<uint8_t>({'P', ' ', '2', '\n'}));
}

TEST(DirectoryDrive, OpensRegularFilesOnlyAndSaysWhyNot) {
  const std::string dir = make_temp_dir();
  mkdir((dir + "/install.win").c_str(), 0755);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
  const std::unique_ptr<Drive> drive = open_directory_drive(dir);
  struct Case {
    std::string name, why;
  } cases[] = {
      {"install.win", "not a regular file"},
      {"FIFO", "not a regular file"},  // never opened, so nothing blocks
      {"dangling", "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(drive->open(c.name, &why), nullptr) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
    EXPECT_TRUE(drive->stat(c.name)) << c.name << " is listed all the same";
  }
  EXPECT_FALSE(read_drive_file(*drive, "fifo").found);
  EXPECT_FALSE(open_directory_drive(dir + "/missing")->stat("install.win"));
}

TEST(DirectoryDrive, ReadsAFileInPiecesUntilTheReaderWantsNoMore) {
  const std::string dir = make_temp_dir();
  std::string bytes;
  for (size_t i = 0; i < 2 * drive_piece_bytes + 17; ++i) bytes += char('a' + i % 23);
  write_file(dir + "/big", bytes);
  const std::unique_ptr<Drive> drive = open_directory_drive(dir);

  std::string whole;
  std::vector<size_t> sizes;
  HostRead r = read_drive_file_pieces(*drive, "BIG", [&](std::span<const uint8_t> piece) {
    whole.append(piece.begin(), piece.end());
    sizes.push_back(piece.size());
    return true;
  });
  EXPECT_TRUE(r.found);
  EXPECT_FALSE(r.read_error);
  EXPECT_EQ(whole, bytes);
  EXPECT_EQ(sizes, (std::vector<size_t>{drive_piece_bytes, drive_piece_bytes, 17}));

  int pieces = 0;
  r = read_drive_file_pieces(*drive, "big", [&](std::span<const uint8_t>) { return ++pieces < 1; });
  EXPECT_EQ(pieces, 1) << "no piece after the reader said it wants no more";
  EXPECT_TRUE(r.found);
}

// One rule says what a DOS program is, for the checker and for both hosts: a .COM name, an MZ
// header, or any file that is neither a program of this machine (ELF) nor a "#!" script.
TEST(MemoryDrive, ADosProgramIsKnownByItsNameOrByWhatItHolds) {
  const std::string com = "no MZ, ELF or \"#!\" header: DOS runs it as a .COM program";
  const struct {
    std::string name, bytes, kind;
  } cases[] = {
      {"INSTALL.EXE", "MZ\x90\x00", "an MZ header"},
      {"INSTALL.EXE", "ZM", "an MZ header"},
      {"SETUP.COM", "#!/bin/sh\n", "a .COM program"},
      {"INSTALL.EXE", "\xB4\x09\xCD\x21", com},
      {"INSTALL.EXE", "echo hello\n", com},
      {"INSTALL.EXE", "M", com},
      {"INSTALL.EXE", "", com},
      {"INSTALL.EXE", "\x7f" "EL", com},
      {"INSTALL.EXE", "#!/bin/sh\nexit 0\n", ""},
      {"INSTALL.EXE", "#!", ""},
      {"INSTALL.EXE", "\x7f" "ELF\x02\x01\x01", ""},
  };
  for (const auto& c : cases) {
    const MemoryDrive drive({{c.name, c.bytes}});
    EXPECT_EQ(dos_program_kind(drive, c.name), c.kind) << c.name << " " << c.bytes;
  }
  const MemoryDrive empty(std::vector<std::pair<std::string, std::string>>{});
  EXPECT_EQ(dos_program_kind(empty, "install.exe"), "") << "no file is no program";
  // The player names one so after the show, and never looks for its host path.
  notes_reset();
  const MemoryDrive text({{std::string("INSTALL.EXE"), std::string("echo hello\n")}});
  EXPECT_EQ(find_program(text, "install.exe"), "");
  testing::internal::CaptureStderr();
  print_notes_after_show();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "winshow: disk.img/INSTALL.EXE is a DOS program (" + com + "), which this machine cannot run; "
            "the show went on without it\n");
}

TEST(MemoryDrive, HasNoHostPathsSoItsProgramsAreNeverStarted) {
  notes_reset();
  const MemoryDrive drive({{"INSTALL.EXE", "MZ"}, {"INSTALL.WIN", "P 1\n"}});
  EXPECT_EQ(drive.file_where("install.win"), "disk.img/INSTALL.WIN");
  EXPECT_EQ(drive.host_path("install.exe"), "");
  EXPECT_EQ(find_program(drive, "install.exe"), "");
  EXPECT_EQ(spawn_and_wait(find_program(drive, "install.exe"), {}), -1);
  const HostFile show = serve_drive_file(drive, "install.win", ShowEncoding::cp437);
  EXPECT_TRUE(show.found);
  EXPECT_EQ(std::string(show.bytes.begin(), show.bytes.end()), "P 1\n");
  notes_reset();
}
