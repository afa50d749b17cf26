// What goes wrong with the files of a run is told, not passed over: a script that is not there or
// cannot be read (with either host), an installer that cannot start, a dump that cannot be
// written (status 3). What the PC does stays as it was: the show plays on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_with_tty.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
using Args = std::vector<std::string>;

Page filled() {
  Page p = blank_page(0x1E);
  for (int i = 0; i < 2000; ++i) p[2 * i] = '#';
  return p;
}

int lines_of(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

std::string real(const std::string& dir) { return std::filesystem::canonical(dir).string(); }

// Runs DIR's show on the terminal host: a pseudo-terminal on standard input and output.
TtyResult on_terminal(const std::string& dir) {
  TtyRun run;
  run.argv = {winshow_binary(), "-C", dir};
  run.tty_in = run.tty_out = true;
  run.env = {"TERM=xterm"};
  return run_with_tty(run);
}
}  // namespace

TEST(RunFiles, AScriptThatIsNotThereOrCannotBeReadIsToldWithEitherHost) {
  struct Case {
    const char* what;
    void (*make)(const std::string& dir);
    std::string message;  // after "winshow: "; DIR stands for the directory
  } cases[] = {
      {"no file", [](const std::string&) {},
       "no install.win in DIR (any case of the name was looked for)"},
      {"a directory", [](const std::string& d) { std::filesystem::create_directory(d + "/INSTALL.WIN"); },
       "cannot read DIR/INSTALL.WIN: not a regular file"},
      {"a dangling link",
       [](const std::string& d) { std::filesystem::create_symlink(d + "/gone", d + "/install.win"); },
       "cannot read DIR/install.win: No such file or directory"},
      // /proc/self/mem is a regular file whose first page cannot be read.
      {"a read error",
       [](const std::string& d) { std::filesystem::create_symlink("/proc/self/mem", d + "/install.win"); },
       "reading DIR/install.win failed after 0 bytes; the show played what was read"},
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    c.make(dir);
    std::string message = c.message;
    message.replace(message.find("DIR"), 3, c.message.rfind("no ", 0) == 0 ? real(dir) : dir);
    RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "winshow: " + message + "\n") << c.what;
    // The screen is not touched: the PC ends as it started.
    EXPECT_EQ(read_file(dir + "/out/exit.txt"), "0\n") << c.what;
    EXPECT_TRUE(same_screen(blank_page(0x07), read_page(dir + "/out/exit.bin"))) << c.what;

    TtyResult t = on_terminal(dir);
    EXPECT_FALSE(t.hung) << c.what;
    EXPECT_EQ(t.status, 0) << c.what;
    EXPECT_EQ(t.err, "winshow: " + message + "\n") << c.what;
    // Nothing was drawn: the terminal was left as it was.
    EXPECT_EQ(t.terminal, "") << c.what;
  }
}

TEST(RunFiles, AnInstallerThatCannotStartIsToldAfterTheShowWhichGoesOn) {
  struct Case {
    const char* what;
    const char* content;  // nullptr: no install.exe; "" : a directory of that name
    mode_t mode;
    std::string reason;  // after "PATH: "
  } cases[] = {
      {"not executable", "#!/bin/sh\nexit 0\n", 0644, "Permission denied (it must be an executable file: chmod +x)"},
      // A file with neither header is a DOS program (sources_test); one with an ELF header that
      // this machine cannot load is refused by the kernel.
      {"a broken ELF header", "\x7f" "ELF not a program\n", 0755, "Exec format error (not a program of this machine, nor a script with a #! line)"},
      {"a missing interpreter", "#!/nonexistent/sh\n", 0755, "No such file or directory (the interpreter its #! line names is missing)"},
      {"a directory", "", 0755, "not a regular file"},
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    const std::string installer = dir + "/install.exe";
    if (*c.content) {
      write_file(installer, c.content);
      chmod(installer.c_str(), c.mode);
    } else {
      std::filesystem::create_directory(installer);
    }
    // Two "*" lines: the problem is told once.
    write_file(dir + "/install.win", "*\nB #,1,14\n*\nP 0\n");
    RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "winshow: cannot start " + installer + ": " + c.reason +
                         "; the show went on without it\n")
        << c.what;
    EXPECT_TRUE(same_screen(filled(), read_page(dir + "/out/0001.bin"))) << c.what;
    EXPECT_EQ(read_file(dir + "/out/exit.txt"), "0\n") << c.what;
  }
  // No installer at all: where it was looked for.
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "*\nB #,1,14\nP 0\n");
  RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "winshow: no install.exe in " + real(dir) + " for a \"*\" line; the show went on\n");
  EXPECT_TRUE(same_screen(filled(), read_page(dir + "/out/0001.bin")));
}

TEST(RunFiles, TheTerminalHostTellsAnInstallerThatCannotStartOnceTheTerminalIsRestored) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.exe", "\x7f" "ELF not a program\n");
  chmod((dir + "/install.exe").c_str(), 0755);
  write_file(dir + "/install.win", "B #,1,14\n*\nP 0\n");
  TtyResult t = on_terminal(dir);
  EXPECT_FALSE(t.hung);
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.err, "winshow: cannot start " + dir +
                       "/install.exe: Exec format error (not a program of this machine, nor a "
                       "script with a #! line); the show went on without it\n");
  // The show was drawn on the terminal (its alternate screen) and the terminal given back.
  EXPECT_NE(t.terminal.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(t.terminal.find("\x1b[?1049l"), std::string::npos);
}

TEST(RunFiles, ADumpThatCannotBeWrittenEndsWithStatusThree) {
  struct Case {
    const char* what;
    const char* in_the_way;  // a directory in the dump directory where a dump file goes
    std::string message;
  } cases[] = {
      {"a pause dump", "0002.bin", "winshow: cannot write dump file DUMP/0002.bin: Is a directory\n"},
      {"the exit dump", "exit.bin", "winshow: cannot write dump file DUMP/exit.bin: Is a directory\n"},
      {"the exit status", "exit.txt", "winshow: cannot write dump file DUMP/exit.txt: Is a directory\n"},
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir(), dump = dir + "/out";
    std::filesystem::create_directories(dump + "/" + c.in_the_way);
    write_file(dir + "/install.win", "P 0\nB #,1,14\nP 0\n");
    RunResult r = run_winshow({"--headless", "--dump", dump, "-C", dir});
    std::string message = c.message;
    message.replace(message.find("DUMP"), 4, dump);
    EXPECT_EQ(r.status, 3) << c.what;
    EXPECT_EQ(r.err, message) << c.what;
    // The show played on and the other dumps are as they would have been.
    EXPECT_TRUE(same_screen(blank_page(0x07), read_page(dump + "/0001.bin"))) << c.what;
    if (std::string(c.in_the_way) != "0002.bin") {
      EXPECT_TRUE(same_screen(filled(), read_page(dump + "/0002.bin"))) << c.what;
    }
    if (std::string(c.in_the_way) != "exit.txt") {
      EXPECT_EQ(read_file(dump + "/exit.txt"), "0\n") << c.what;
    }
  }
  // A dump directory that cannot be made: told before the show, which does not play.
  const std::string dir = make_temp_dir();
  write_file(dir + "/file", "");
  write_file(dir + "/install.exe", "#!/bin/sh\ntouch ran\n");
  chmod((dir + "/install.exe").c_str(), 0755);
  write_file(dir + "/install.win", "*\nP 0\n");
  for (const std::string& dump : {dir + "/file/out", std::string("/proc/no/dumps")}) {
    RunResult r = run_winshow({"--headless", "--dump", dump, "-C", dir});
    EXPECT_EQ(r.status, 3) << dump;
    EXPECT_EQ(r.err.rfind("winshow: cannot create the dump directory '" + dump + "': ", 0), 0u) << r.err;
    EXPECT_EQ(lines_of(r.err), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/ran")) << dump;
  }
}

TEST(RunFiles, AHeadlessInstallerGetsNoTerminalToWaitOn) {
  // winshow started from a shell, its standard input and output the terminal.
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.exe",
             "#!/bin/sh\nif [ -t 0 ]; then echo 'input: terminal'; else echo 'input: none'; fi\n"
             "read -r line || echo 'read: end of file'\n");
  chmod((dir + "/install.exe").c_str(), 0755);
  write_file(dir + "/install.win", "*\nP 0\n");
  TtyRun run;
  run.argv = {winshow_binary(), "--headless", "-C", dir};
  run.tty_in = run.tty_out = true;
  run.watchdog_seconds = 30;
  TtyResult t = run_with_tty(run);
  EXPECT_FALSE(t.hung) << "the installer waited for the terminal";
  EXPECT_EQ(t.status, 0) << t.err;
  // Its output is winshow's standard output.
  EXPECT_NE(t.terminal.find("input: none"), std::string::npos) << t.terminal;
  EXPECT_NE(t.terminal.find("read: end of file"), std::string::npos) << t.terminal;
  EXPECT_EQ(t.err, "");

  // The demo, played headless from a shell, runs through without anyone pressing Enter.
  run.argv = {winshow_binary(), "--headless", "-C", std::string(WINSHOW_SOURCE_DIR) + "/examples/demo",
              "--keys", "1=a,2=a,3=a,4=a,5=a,6=a,7=a,8=a,9=a,10=a"};
  run.watchdog_seconds = 60;
  t = run_with_tty(run);
  EXPECT_FALSE(t.hung) << "the demo waited for Enter:\n" << t.terminal;
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.terminal.find("Configuration saved."), std::string::npos) << t.terminal;
  EXPECT_EQ(t.err, "");
}
