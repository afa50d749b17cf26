// The headless host's command line and files, tried as a user would: options, usage errors,
// keys per pause, dumps, displays, exit status and the -C directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../window/window_model.h"
#include "host/text_page.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
using Args = std::vector<std::string>;

std::string page_bytes(const Page& p) { return std::string(p.begin(), p.end()); }

// A page with a pattern of characters and attributes, 9Eh at (0, 0).
Page distinctive_page() {
  Page p(text_page::page_bytes);
  for (int i = 0; i < text_page::cells; ++i) {
    p[2 * i] = uint8_t('a' + i % 26);
    p[2 * i + 1] = uint8_t(0x21 + i % 0x5D);
  }
  p[1] = 0x9E;
  return p;
}

Page filled(uint8_t attr) {
  Page p = blank_page(attr);
  for (int i = 0; i < text_page::cells; ++i) p[2 * i] = '#';
  return p;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// Runs winshow in a fresh directory holding SCRIPT as install.win, with dumps in DIR/out.
struct Show {
  std::string dir, out;
  RunResult result;
};
Show play(const std::string& script, Args extra = {}) {
  Show s;
  s.dir = make_temp_dir();
  s.out = s.dir + "/out";
  write_file(s.dir + "/install.win", script);
  Args args = {"--headless", "--dump", s.out, "-C", s.dir};
  args.insert(args.end(), extra.begin(), extra.end());
  s.result = run_winshow(args);
  return s;
}

// The dumps of pauses that were written, in order.
int dump_count(const std::string& out) {
  int n = 0;
  char name[16];
  for (;;) {
    std::snprintf(name, sizeof name, "/%04d.bin", n + 1);
    if (!exists(out + name)) return n;
    ++n;
  }
}
}  // namespace

TEST(HeadlessContract, HelpAndVersion) {
  RunResult help = run_winshow({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option : {"--headless", "-C", "--display", "--keys", "--dump", "--screen",
                             "--dos-memory"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  RunResult version = run_winshow({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out.rfind("winshow ", 0), 0u) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
}

TEST(HeadlessContract, ABadOptionOrArgumentIsOneLineOnStandardErrorAndStatusTwo) {
  std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "P 0\n");
  write_file(dir + "/short.bin", std::string(text_page::page_bytes - 1, ' '));
  write_file(dir + "/long.bin", std::string(text_page::page_bytes + 1, ' '));
  write_file(dir + "/empty.bin", "");
  const Args cases[] = {
      {"--bogus"},
      {"-x"},
      {"extra-argument"},
      {"--display", "vga"},
      {"--display", "EGA"},
      {"--display"},
      {"--keys", "0=a"},
      {"--keys", "1="},
      {"--keys", "1=Foo"},
      {"--keys", "1=,"},
      {"--keys", "1=="},
      {"--keys", "1=Escc"},  // key names go in any case, but this is none
      {"--keys", "1=F11"},
      {"--keys", "1=ab"},
      {"--keys", "=a"},
      {"--keys", "x=a"},
      {"--keys", "-1=a"},
      {"--keys", "1=a,"},
      {"--keys", "1=a,,2=b"},
      {"--keys", ""},
      {"--keys"},
      {"--screen", dir + "/short.bin"},
      {"--screen", dir + "/long.bin"},
      {"--screen", dir + "/empty.bin"},
      {"--screen", dir + "/missing.bin"},
      {"--dos-memory", "38912"},
      {"--dos-memory", "65536"},
      {"--dos-memory", "-1"},
      {"--dos-memory", "12k"},
      {"--dos-memory", ""},
      {"--dump"},
      {"-C"},
  };
  for (const Args& c : cases) {
    Args args = {"--headless", "-C", dir, "--dump", dir + "/out"};
    args.insert(args.end(), c.begin(), c.end());
    RunResult r = run_winshow(args);
    std::string shown;
    for (const std::string& a : c) shown += " '" + a + "'";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    ASSERT_FALSE(r.err.empty()) << shown;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
    EXPECT_EQ(r.err.back(), '\n') << shown;
    // The show did not start.
    EXPECT_FALSE(exists(dir + "/out/0001.bin")) << shown;
    EXPECT_FALSE(exists(dir + "/out/exit.txt")) << shown;
  }
  // A -C directory that does not exist.
  RunResult r = run_winshow({"--headless", "-C", dir + "/nowhere"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(HeadlessContract, GoodArgumentsAtTheEdgesAreAccepted) {
  const Args cases[] = {
      {"--dos-memory", "0"},
      {"--dos-memory", "38911"},
      {"--keys", "1=Comma,1=Equals,2=F10,3=~,3=!,4=Backspace,4=Tab,5=Space,5=Enter"},
      {"--keys", "7=Up,7=Down,7=Left,7=Right,1000=F1"},
      {"--display", "ega"},
      {"--display", "cga"},
      {"--display", "mono"},
      {"--display", "bw"},
  };
  for (const Args& c : cases) {
    Show s = play("P 0\n", c);
    EXPECT_EQ(s.result.status, 0) << c[0] << " " << c[1] << ": " << s.result.err;
    EXPECT_EQ(s.result.err, "") << c[0] << " " << c[1];
    EXPECT_EQ(read_file(s.out + "/exit.txt"), "0\n") << c[0] << " " << c[1];
  }
}

TEST(HeadlessContract, WithoutHeadlessItAsksForHeadless) {
  std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "P 0\n");
  for (const Args& args : {Args{"-C", dir}, Args{}, Args{"-C", dir, "--display", "mono"}}) {
    RunResult r = run_winshow(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(HeadlessContract, DumpsAreNumberedAtEveryPauseWhateverItsCount) {
  Show s = play("P 0\nP -1\nB #,1,14\nP -32768\nP 1\nP\n");
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  EXPECT_EQ(dump_count(s.out), 5);
  EXPECT_TRUE(same_screen(blank_page(0x07), read_page(s.out + "/0002.bin")));
  // From the third pause on, the backdrop is there; at the end the screen is cleared.
  for (const char* name : {"/0003.bin", "/0004.bin", "/0005.bin"})
    EXPECT_TRUE(same_screen(filled(0x1E), read_page(s.out + name))) << name;
  EXPECT_TRUE(same_screen(blank_page(0x07), read_page(s.out + "/exit.bin")));
  EXPECT_EQ(read_file(s.out + "/exit.txt"), "0\n");
}

TEST(HeadlessContract, TheDumpDirectoryIsCreatedWithItsParents) {
  std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "P 0\n");
  RunResult r = run_winshow({"--headless", "--dump", dir + "/a/b/c", "-C", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists(dir + "/a/b/c/0001.bin"));
  EXPECT_EQ(read_file(dir + "/a/b/c/exit.txt"), "0\n");
}

TEST(HeadlessContract, EscapeClosesTheShowWithStatusZero) {
  // Windows on the screen when Escape comes: they are closed, the screen is cleared in the
  // start-up attribute, and the lines after the pause do not run.
  std::string dir = make_temp_dir();
  write_file(dir + "/screen.bin", page_bytes(distinctive_page()));
  write_file(dir + "/install.win",
             "OA 0,2,5,10,3,1,14,4,15,0,0\nOB 0,4,9,10,3,2,15,4,15,0,0\nP 30\nB #,1,14\nP 0\n");
  RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir, "--screen",
                             dir + "/screen.bin", "--keys", "1=Esc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dump_count(dir + "/out"), 1);
  // At the pause both windows stand over the given screen, B over A.
  Page at_pause = distinctive_page();
  paint_framed(at_pause, 2, 5, 10, 3, 0x1E, 0x4F, style_glyphs(2));
  paint_framed(at_pause, 4, 9, 10, 3, 0x2F, 0x4F, style_glyphs(2));
  EXPECT_TRUE(same_screen(at_pause, read_page(dir + "/out/0001.bin")));
  EXPECT_TRUE(same_screen(blank_page(0x1E), read_page(dir + "/out/exit.bin")));
  EXPECT_EQ(read_file(dir + "/out/exit.txt"), "0\n");
}

TEST(HeadlessContract, APauseOfNoTimeStillTakesAWaitingEscape) {
  for (const char* pause : {"P 0\n", "P -5\n", "P\n"}) {
    Show s = play(std::string(pause) + "B #,1,14\nP 0\n", {"--keys", "1=Esc"});
    EXPECT_EQ(s.result.status, 0) << pause;
    EXPECT_EQ(dump_count(s.out), 1) << pause;
    EXPECT_TRUE(same_screen(blank_page(0x07), read_page(s.out + "/exit.bin"))) << pause;
  }
}

TEST(HeadlessContract, KeysForOnePauseGoInInTheOrderGiven) {
  const std::string script = "P 30\nP 30\nP 30\nP 0\n";
  // "a" ends pause 1; the Escape behind it is already waiting when pause 2 begins.
  Show s = play(script, {"--keys", "1=a,1=Esc"});
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  EXPECT_EQ(dump_count(s.out), 2);
  // The other order: Escape ends pause 1, "a" is never read.
  s = play(script, {"--keys", "1=Esc,1=a"});
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  EXPECT_EQ(dump_count(s.out), 1);
  // Keys for pauses that never come, and a function key and Enter ending pauses.
  s = play(script, {"--keys", "3=F1,2=Enter,1=Space,9=Esc"});
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  EXPECT_EQ(dump_count(s.out), 4);
  EXPECT_EQ(read_file(s.out + "/exit.txt"), "0\n");
}

TEST(HeadlessContract, ABadHandleReportEndsWithStatusOneAndOnlyItsMessage) {
  // Page 7 and a row of -1 both reach the rectangle transfer, which refuses them.
  for (const std::string line : {"OA 7,0,0,10,3,1,14,1,15,0,0", "OA 0,-1,0,10,3,1,14,1,15,0,0"}) {
    std::string dir = make_temp_dir();
    write_file(dir + "/screen.bin", page_bytes(distinctive_page()));
    write_file(dir + "/install.win", "P 0\n" + line + "\nP 0\n");
    RunResult r = run_winshow(
        {"--headless", "--dump", dir + "/out", "-C", dir, "--screen", dir + "/screen.bin"});
    EXPECT_EQ(r.status, 1) << line;
    EXPECT_EQ(r.out, "wns_savres called with a bad handle!!\n") << line;
    // Standard error names the line, for the user to find it.
    EXPECT_EQ(r.err, bad_handle_note(dir, 2, line)) << line;
    EXPECT_EQ(dump_count(dir + "/out"), 1) << line;
    // Blanked in light grey on black, whatever the start-up attribute.
    EXPECT_TRUE(same_screen(blank_page(0x07), read_page(dir + "/out/exit.bin"))) << line;
    EXPECT_EQ(read_file(dir + "/out/exit.txt"), "1\n") << line;
  }
}

// The note names the editor line the bad handle came from (the rest of a cut line is on the line
// it was cut from; carriage returns are no lines), and shows its text as the file holds it, with
// the bytes that would act on a terminal escaped; -q leaves it out with the other notes.
TEST(HeadlessContract, TheNoteOfABadHandleNamesItsLineAsTheFileHoldsIt) {
  const std::string bad = "OA 7,0,0,10,3";
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> options;
    int line;
    std::string text;  // as the note shows it
  } cases[] = {
      {"carriage returns", "P 0\r\nP 0\r\n" + bad + "\r\nP 0\r\n", {}, 3, bad},
      {"the rest of a cut line", "P 0\n" + std::string(79, 'x') + bad + "\nP 0\n", {}, 2, bad},
      {"control and CP437 bytes", "P 0\n" + bad + " \x1B[2J\x82\n", {}, 2, bad + " \\x1B[2J\\x82"},
      {"a UTF-8 show", "P 0\n" + bad + " caf\u00e9 \u2591\n", {"--encoding", "utf-8"}, 2, bad + " caf\u00e9 \u2591"},
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/install.win", c.script);
    std::vector<std::string> args = {"--headless", "-C", dir};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run_winshow(args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "wns_savres called with a bad handle!!\n") << c.what;
    EXPECT_EQ(r.err, bad_handle_note(dir, c.line, c.text)) << c.what;
    args.push_back("-q");
    r = run_winshow(args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, "") << c.what << " with -q";
  }
}

TEST(HeadlessContract, TheGivenScreenIsPageZeroAtStart) {
  std::string dir = make_temp_dir();
  write_file(dir + "/screen.bin", page_bytes(distinctive_page()));
  write_file(dir + "/install.win", "P 0\n");
  for (const char* display : {"ega", "cga", "bw", "mono"}) {
    RunResult r = run_winshow({"--headless", "--dump", dir + "/" + display, "-C", dir,
                               "--screen", dir + "/screen.bin", "--display", display});
    EXPECT_EQ(r.status, 0) << display << ": " << r.err;
    EXPECT_TRUE(same_screen(distinctive_page(), read_page(dir + "/" + display + "/0001.bin")))
        << display;
    EXPECT_TRUE(same_screen(blank_page(0x1E), read_page(dir + "/" + display + "/exit.bin")))
        << display;
  }
}

TEST(HeadlessContract, MonochromeDumpsComeFromItsVideoMemory) {
  // The backdrop goes into B000h on a monochrome display; the dump shows it there.
  Show s = play("B #,1,14\nP 0\n", {"--display", "mono"});
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  Page dump = read_page(s.out + "/0001.bin");
  ASSERT_EQ(dump.size(), size_t(text_page::page_bytes));
  for (int i = 0; i < text_page::cells; ++i) ASSERT_EQ(dump[2 * i], '#') << "cell " << i;
  // The colour display shows the same fill in colour.
  s = play("B #,1,14\nP 0\n", {"--display", "cga"});
  EXPECT_TRUE(same_screen(filled(0x1E), read_page(s.out + "/0001.bin")));
}

TEST(HeadlessContract, RelativeDumpAndDriveDirectoriesAsANewUserGivesThem) {
  // winshow --headless --dump out -C some/dir, run from a directory of one's own.
  std::string top = make_temp_dir();
  std::filesystem::create_directories(top + "/some/dir");
  write_file(top + "/some/dir/install.win", "P 1\nB #,1,14\nP 2\np 0\n");
  std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(top);
  RunResult r = run_winshow({"--headless", "--dump", "out", "-C", "some/dir"});
  std::filesystem::current_path(here);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dump_count(top + "/out"), 3);
  EXPECT_TRUE(same_screen(blank_page(0x07), read_page(top + "/out/0001.bin")));
  EXPECT_TRUE(same_screen(filled(0x1E), read_page(top + "/out/0002.bin")));
  EXPECT_TRUE(same_screen(filled(0x1E), read_page(top + "/out/0003.bin")));
  EXPECT_TRUE(same_screen(blank_page(0x07), read_page(top + "/out/exit.bin")));
  EXPECT_EQ(read_file(top + "/out/exit.txt"), "0\n");
  // Nothing of the show lands in the drive directory itself.
  EXPECT_FALSE(exists(top + "/some/dir/out"));
}

TEST(HeadlessContract, WithoutDumpDirectoryNothingIsWritten) {
  std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "P 0\n");
  RunResult r = run_winshow({"--headless", "-C", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"install.win"});
}
