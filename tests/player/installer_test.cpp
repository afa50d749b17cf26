// "*": the installer of the drive's directory, started with the single argument "*".
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "host/text_page.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
// An installer NAME in DIR that appends "[argument]" lines, its working directory and the
// WINSHOW_TEST_MARK environment variable to DIR/record.txt, then exits with CODE.
void write_installer(const std::string& dir, const std::string& name, int code) {
  const std::string record = dir + "/record.txt";
  write_file(dir + "/" + name,
             "#!/bin/sh\n"
             "echo \"args $#\" >> '" + record + "'\n"
             "for a in \"$@\"; do echo \"[$a]\" >> '" + record + "'; done\n"
             "echo \"dir $(pwd -P)\" >> '" + record + "'\n"
             "echo \"mark $WINSHOW_TEST_MARK\" >> '" + record + "'\n"
             "exit " + std::to_string(code) + "\n");
  chmod((dir + "/" + name).c_str(), 0755);
}

std::string real_path(const std::string& dir) {
  char buf[PATH_MAX];
  return realpath(dir.c_str(), buf) ? buf : dir;
}

Page filled() {
  Page p = blank_page(0x1E);
  for (int i = 0; i < text_page::cells; ++i) p[2 * i] = '#';
  return p;
}
}  // namespace

TEST(Installer, RunsWithTheSingleArgumentStarAndTheShowGoesOn) {
  for (int code : {0, 1, 255}) {
    std::string dir = make_temp_dir();
    write_installer(dir, "install.exe", code);
    write_file(dir + "/install.win", "*\nB #,1,14\nP 0\n");
    setenv("WINSHOW_TEST_MARK", "handed-on", 1);
    RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir});
    unsetenv("WINSHOW_TEST_MARK");
    // The installer's exit code is of no concern to the show.
    EXPECT_EQ(r.status, 0) << "installer exit " << code << ": " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir + "/record.txt"),
              "args 1\n[*]\ndir " + real_path(dir) + "\nmark handed-on\n")
        << "installer exit " << code;
    // The line after "*" ran.
    EXPECT_TRUE(same_screen(filled(), read_page(dir + "/out/0001.bin"))) << code;
    EXPECT_EQ(read_file(dir + "/out/exit.txt"), "0\n");
  }
}

TEST(Installer, NameIsFoundWithoutRegardToCase) {
  std::string dir = make_temp_dir();
  write_installer(dir, "INSTALL.EXE", 7);
  // Column 1 and the rest of a "*" line are not examined; every "*" line runs it again.
  write_file(dir + "/install.win", "*\n*x 1,2\nP 0\n");
  RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string once = "args 1\n[*]\ndir " + real_path(dir) + "\nmark \n";
  EXPECT_EQ(read_file(dir + "/record.txt"), once + once);
  EXPECT_NE(read_file(dir + "/out/0001.bin"), "");
}

TEST(Installer, OnlyInstallExeOfTheDrivesDirectoryIsTried) {
  std::string dir = make_temp_dir();
  // Near misses: another extension, the bare name, a subdirectory, a program elsewhere.
  write_installer(dir, "install.com", 0);
  write_installer(dir, "install", 0);
  std::filesystem::create_directory(dir + "/sub");
  write_installer(dir + "/sub", "install.exe", 0);
  std::string cwd = make_temp_dir();
  write_installer(cwd, "install.exe", 0);
  write_file(dir + "/install.win", "*\nB #,1,14\nP 0\n");
  // winshow itself runs in CWD.
  std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(cwd);
  RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir});
  std::filesystem::current_path(here);
  // Nothing visible happens and the next line runs; after the show, standard error says where
  // the installer was looked for.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "winshow: no install.exe in " + std::filesystem::canonical(dir).string() +
                       " for a \"*\" line; the show went on\n");
  EXPECT_EQ(read_file(dir + "/record.txt"), "");
  EXPECT_EQ(read_file(dir + "/sub/record.txt"), "");
  EXPECT_EQ(read_file(cwd + "/record.txt"), "");
  EXPECT_TRUE(same_screen(filled(), read_page(dir + "/out/0001.bin")));
  EXPECT_TRUE(same_screen(blank_page(0x07), read_page(dir + "/out/exit.bin")));
}

TEST(Installer, AnInstallerThatCannotStartIsIgnored) {
  std::string dir = make_temp_dir();
  write_file(dir + "/install.exe", "MZ not a program of this machine");
  chmod((dir + "/install.exe").c_str(), 0644);
  write_file(dir + "/install.win", "*\nB #,1,14\nP 0\n");
  RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(same_screen(filled(), read_page(dir + "/out/0001.bin")));
}
