// Drive C: and its current directory: DOS names, reading files and running programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos_files.h"
#include "support/run_winshow.h"
#include "support/test_pc.h"

namespace {
// A program in DIR named NAME that appends its arguments, one per line, to DIR/args.txt and
// exits with CODE.
void write_recorder(const std::string& dir, const std::string& name, int code) {
  // The script appends with >>, so a second run adds to the first run's lines instead of replacing
  // them. The quoted "$@" keeps each argument whole and the brackets show where it starts and
  // stops. The closing "end" line marks a run even when it got no arguments. DIR stands between
  // single quotes in the script, so it must not contain one itself.
  write_file(dir + "/" + name,
             "#!/bin/sh\n"
             "for a in \"$@\"; do echo \"[$a]\" >> '" + dir + "/args.txt'; done\n"
             "echo end >> '" + dir + "/args.txt'\n"
             "exit " + std::to_string(code) + "\n");
  chmod((dir + "/" + name).c_str(), 0755);
}
}  // namespace

TEST(PlatformFiles, ProgramPathIsOnDriveC) {
  EXPECT_STREQ(program_path(), "C:\\WINSHOW.EXE");
}

// An empty name stands for a path that is refused: another drive, a directory part with either
// slash, "." or "..", or no name at all. A path without a drive letter counts as being on C:, and
// the case of an accepted name is kept.
TEST(PlatformFiles, DosNamesOnDriveC) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:install.win", "install.win"}, {"c:INSTALL.WIN", "INSTALL.WIN"},
      {"install.exe", "install.exe"},   {"D:install.win", ""},
      {"A:install.win", ""},            {"C:\\install.win", ""},
      {"C:sub\\install.win", ""},       {"C:sub/install.win", ""},
      {"C:", ""},                       {"", ""},
      {"C:..", ""},                     {"C:.", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_file_name(c.path), c.name) << c.path;
}

TEST(PlatformFiles, ReadingFindsNamesWithoutRegardToCase) {
  std::string dir = make_temp_dir();
  write_file(dir + "/INSTALL.WIN", "P 1\r\n");
  TestPc pc({.host = {.drive = open_directory_drive(dir)}});
  DosFile f = dos_read_file("C:install.win");
  EXPECT_TRUE(f.found);
  EXPECT_FALSE(f.read_error);
  EXPECT_EQ(std::string(f.bytes.begin(), f.bytes.end()), "P 1\r\n");  // bytes as they are
  EXPECT_FALSE(dos_read_file("D:install.win").found);
  EXPECT_FALSE(dos_read_file("C:install.exe").found);
}

TEST(PlatformFiles, AFileIsReadInPiecesUntilTheReaderWantsNoMore) {
  std::string dir = make_temp_dir();
  std::string content;
  // The numbers 0 to 35184, one per line, come to exactly 200000 bytes. As no two lines are alike,
  // a piece that was lost, repeated or out of order would show in the comparison. With pieces of
  // 65536 bytes that makes three full ones and a last one of 3392.
  for (int i = 0; content.size() < 200000; ++i) content += std::to_string(i) + "\n";
  write_file(dir + "/Install.Win", content);
  TestPc pc({.host = {.drive = open_directory_drive(dir)}});
  // Every piece in order: together they are the file.
  std::string read;
  int pieces = 0;
  DosRead r = dos_read_file_pieces("C:install.win", [&](std::span<const uint8_t> piece) {
    EXPECT_LE(piece.size(), 65536u);
    read.append(piece.begin(), piece.end());
    ++pieces;
    return true;
  });
  EXPECT_TRUE(r.found);
  EXPECT_FALSE(r.read_error);
  EXPECT_EQ(read, content);
  EXPECT_EQ(pieces, 4);  // some 200 000 bytes in pieces of 64 KiB
  // A reader that wants no more after the first piece gets no other.
  pieces = 0;
  // The count becomes 1 on the first call, so 1 < 1 is false and the reading stops there. The file
  // still counts as found.
  r = dos_read_file_pieces("C:install.win", [&](std::span<const uint8_t>) { return ++pieces < 1; });
  EXPECT_TRUE(r.found);
  EXPECT_EQ(pieces, 1);
  EXPECT_FALSE(dos_read_file_pieces("C:missing.win", [](std::span<const uint8_t>) { return true; }).found);
}

TEST(PlatformFiles, AnExactNameIsPreferredOverOthersOfAnotherCase) {
  std::string dir = make_temp_dir();
  // These are two separate files only where the host's file system tells case apart; elsewhere the
  // second write replaces the first and the test shows nothing about preference.
  write_file(dir + "/INSTALL.WIN", "upper");
  write_file(dir + "/install.win", "lower");
  TestPc pc({.host = {.drive = open_directory_drive(dir)}});
  DosFile f = dos_read_file("C:install.win");
  EXPECT_EQ(std::string(f.bytes.begin(), f.bytes.end()), "lower");
}

TEST(PlatformFiles, RunProgramPassesArgumentsAndGivesTheExitCode) {
  std::string dir = make_temp_dir();
  write_recorder(dir, "INSTALL.EXE", 3);
  TestPc pc({.host = {.drive = open_directory_drive(dir)}});
  EXPECT_EQ(run_program("C:install.exe", "*"), 3);
  EXPECT_EQ(read_file(dir + "/args.txt"), "[*]\nend\n");
  // The command tail is split into arguments at blanks.
  EXPECT_EQ(run_program("C:Install.Exe", " one  two\tthree "), 3);
  // The first run's two lines are still there. Leading, trailing and doubled blanks and the tab
  // give no empty arguments.
  EXPECT_EQ(read_file(dir + "/args.txt"), "[*]\nend\n[one]\n[two]\n[three]\nend\n");
}

TEST(PlatformFiles, RunProgramGivesMinusOneWhenItCannotStart) {
  std::string dir = make_temp_dir();
  // This program could run, so the D: request below can fail only because of its drive letter.
  write_recorder(dir, "install.exe", 0);
  write_file(dir + "/plain.exe", "not a program\n");
  chmod((dir + "/plain.exe").c_str(), 0644);
  // A directory with its execute bits set, so looking at the mode alone would not rule it out.
  mkdir((dir + "/folder.exe").c_str(), 0755);
  TestPc pc({.host = {.drive = open_directory_drive(dir)}});
  EXPECT_EQ(run_program("C:missing.exe", "*"), -1);
  EXPECT_EQ(run_program("D:install.exe", "*"), -1);
  EXPECT_EQ(run_program("C:folder.exe", "*"), -1);
  EXPECT_EQ(run_program("C:plain.exe", "*"), -1);
  // The recorder writes at least its "end" line whenever it runs, so empty text means it was not
  // started.
  EXPECT_EQ(read_file(dir + "/args.txt"), "");
}

TEST(PlatformFiles, ProgramsRunInTheDrivesCurrentDirectory) {
  std::string dir = make_temp_dir();
  // The relative where.txt is part of the check, since it lands in DIR only if the program was
  // started there.
  write_file(dir + "/install.exe", "#!/bin/sh\npwd -P > where.txt\n");
  chmod((dir + "/install.exe").c_str(), 0755);
  TestPc pc({.host = {.drive = open_directory_drive(dir)}});
  EXPECT_EQ(run_program("C:install.exe", "*"), 0);
  char real[4096];
  // pwd -P prints a path with its symbolic links resolved, so DIR must be resolved too before the
  // two can be compared.
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  EXPECT_EQ(read_file(dir + "/where.txt"), std::string(real) + "\n");
}
