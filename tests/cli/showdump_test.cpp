// showdump prints a dump of --dump as the screen's text: every code as the code page's
// character, the attributes with -a, and one line on standard error for a file it cannot use.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/tmux_pane.h"
#include "host/tables/cp437.h"
#include "support/run_winshow.h"

namespace {
struct Printed {
  // Stays -1 unless the program exits by itself, so a crash can't pass for a real exit status.
  int status = -1;
  std::string out, err;
};

// showdump run with ARGS (already quoted for the shell).
Printed showdump(const std::string& args) {
  const std::string dir = make_temp_dir();
  // ARGS reaches the shell as it stands, so one string can hold an option and a path, or nothing
  // at all. Standard input is /dev/null, so a run can't wait for typing, and the two outputs go to
  // separate files so that each can be checked alone.
  const int raw = std::system((std::string("LC_ALL=C.UTF-8 ") + SHOWDUMP_BINARY + " " + args + " >" + dir +
                               "/out 2>" + dir + "/err </dev/null")
                                  .c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir + "/out"), read_file(dir + "/err")};
}
}  // namespace

TEST(Showdump, PrintsEveryCodeAsTheCodePageHasItAndTheAttributesWithA) {
  const std::string dir = make_temp_dir();
  std::string page(4000, '\0');
  // A cell is two bytes, the code and then its attribute. The attribute counts down as the code
  // counts up, so swapped bytes would show: cell 1 holds 01 FE.
  for (int code = 0; code < 256; ++code) {
    page[size_t(2 * code)] = char(code);
    page[size_t(2 * code + 1)] = char(255 - code);
  }
  write_file(dir + "/all.bin", page);
  const Printed plain = showdump(dir + "/all.bin");
  ASSERT_EQ(plain.status, 0) << plain.err;
  std::string want = "--- " + dir + "/all.bin\n";
  std::string rows[25];
  for (int cell = 0; cell < 2000; ++cell) {
    // The 256 codes fill rows 0 to 2 and 16 cells of row 3 (3 * 80 + 16). The cells after them are
    // still zero bytes and are expected as spaces, up to the full 80 columns.
    append_utf8(rows[cell / 80], cell < 256 ? showdump_glyphs()[size_t(cell)] : U' ');
  }
  for (const std::string& row : rows) want += row + "\n";
  EXPECT_EQ(plain.out, want);

  const Printed with_attributes = showdump("-a " + dir + "/all.bin");
  ASSERT_EQ(with_attributes.status, 0) << with_attributes.err;
  // The first newline ends the "--- " line and the second ends the first row, so the text cut out
  // here holds both lines.
  const size_t first_row_end = with_attributes.out.find('\n', with_attributes.out.find('\n') + 1);
  const std::string first_row = with_attributes.out.substr(0, first_row_end);
  EXPECT_NE(first_row.find("  fffefdfcfbfaf9f8"), std::string::npos) << first_row;
  // Two hex digits a cell: b1 is cell 78 (255 - 78 = 177), b0 is cell 79 (176).
  EXPECT_EQ(first_row.substr(first_row.size() - 4), "b1b0") << "the 80th cell's attribute, 255 - 79";
}

TEST(Showdump, AFileItCannotUseIsOneLineOnStandardErrorAndStatus1) {
  const std::string dir = make_temp_dir();
  // One byte too few and one too many, so that a check of only one bound would fail.
  write_file(dir + "/short.bin", std::string(3999, 'x'));
  write_file(dir + "/long.bin", std::string(4001, 'x'));
  for (const std::string name : {"missing.bin", "short.bin", "long.bin"}) {
    const Printed p = showdump(dir + "/" + name);
    EXPECT_EQ(p.status, 1) << name;
    EXPECT_EQ(p.out, "") << name;
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(p.err.rfind("showdump: " + dir + "/" + name + ": ", 0), 0u) << p.err;
    EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1) << p.err;
  }
  EXPECT_NE(showdump(dir + "/short.bin").err.find("3999 bytes, not 4000"), std::string::npos);
}

TEST(Showdump, HelpAndVersionAndNoFile) {
  const Printed help = showdump("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: showdump [-a] FILE.bin..."), std::string::npos) << help.out;
  const Printed version = showdump("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("showdump ") + WINSHOW_VERSION + "\n");
  const Printed none = showdump("");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no dump named"), std::string::npos) << none.err;
  const Printed bad = showdump("-x");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("unknown option -x"), std::string::npos) << bad.err;
}

TEST(Showdump, AReaderThatStopsEarlyEndsItWithStatus0) {
  // Enough dumps to fill a pipe many times over, read by a head that takes one line.
  const std::string dir = make_temp_dir();
  std::string names;
  for (int i = 0; i < 40; ++i) {
    // Each dump is 2000 characters, so 40 of them give at least 80,000 bytes, more than the 64 KiB
    // a Linux pipe holds by default.
    write_file(dir + "/" + std::to_string(i) + ".bin", std::string(4000, '\xB1'));
    names += " " + dir + "/" + std::to_string(i) + ".bin";
  }
  // Without pipefail the status would be that of head alone, and a showdump killed by SIGPIPE (141
  // in bash) would go unseen. The 2> stands before the pipe, so the file gets showdump's messages
  // only.
  const std::string command = std::string("bash -c 'set -o pipefail; ") + SHOWDUMP_BINARY + names +
                              " 2>" + dir + "/err | head -n 1 >/dev/null'";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  EXPECT_EQ(read_file(dir + "/err"), "");
}
