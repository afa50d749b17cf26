// Reading the script into the line table: carriage returns, byte 26, the 79-character cut,
// byte 0, read errors and the 1000-line table, in pieces of any size; what the run makes of such
// lines, and a script of any size read in constant memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/text_page.h"
#include "player/script.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
class ScriptReading : public ::testing::Test {
 protected:
  ~ScriptReading() override { line_table_reset(); }

  // The texts of the line table's entries up to the first empty one, after reading CONTENT.
  std::vector<std::string> read(const std::string& content, bool read_error = false) {
    read_script(std::vector<uint8_t>(content.begin(), content.end()), read_error);
    std::vector<std::string> lines;
    for (int i = 0; i < line_table_size && line_table[i]; ++i) lines.push_back(line_table[i]);
    return lines;
  }
};

std::string repeat(char c, int n) { return std::string(size_t(n), c); }

using Lines = std::vector<std::string>;
}  // namespace

TEST_F(ScriptReading, CarriageReturnsVanishWhereverTheyStand) {
  EXPECT_EQ(read("P 1\r\nP 2\r\n"), (Lines{"P 1\n", "P 2\n"}));
  EXPECT_EQ(read("\rP\r 1\r\r\n"), (Lines{"P 1\n"}));
  EXPECT_EQ(read("\r\r\n\r"), (Lines{"\n"}));
  // A lone carriage return is no line end.
  EXPECT_EQ(read("A\rB\n"), (Lines{"AB\n"}));
  // Carriage returns do not count towards the 79 characters.
  EXPECT_EQ(read(repeat('x', 78) + "\r\r\n"), (Lines{repeat('x', 78) + "\n"}));
}

TEST_F(ScriptReading, LinesEndAfterTheirLineFeedAndTheLastNeedsNone) {
  EXPECT_EQ(read("A\nB"), (Lines{"A\n", "B"}));
  EXPECT_EQ(read("\n\nC\n"), (Lines{"\n", "\n", "C\n"}));
  EXPECT_EQ(read(""), Lines{});
}

TEST_F(ScriptReading, ByteTwentySixEndsTheFile) {
  EXPECT_EQ(read(std::string("A\n\x1A") + "B\n"), (Lines{"A\n"}));
  EXPECT_EQ(read(std::string("AB\x1A") + "CD\nE\n"), (Lines{"AB"}));
  EXPECT_EQ(read(std::string("\x1A") + "P 1\n"), Lines{});
}

TEST_F(ScriptReading, LongLinesAreCutAfterSeventyNineCharacters) {
  const std::string x78 = repeat('x', 78), x79 = repeat('x', 79);
  // 78 characters and the line feed fit.
  EXPECT_EQ(read(x78 + "\n"), (Lines{x78 + "\n"}));
  // 79 before the line feed: the line feed alone is the next line.
  EXPECT_EQ(read(x79 + "\nP 1\n"), (Lines{x79, "\n", "P 1\n"}));
  // The rest of a longer line is a line of its own, cut again when it is long too.
  EXPECT_EQ(read(x79 + "P 3\n"), (Lines{x79, "P 3\n"}));
  EXPECT_EQ(read(x79 + x79 + "abc"), (Lines{x79, x79, "abc"}));
  for (int i = 0; line_table[i]; ++i) EXPECT_LE(std::strlen(line_table[i]), 79u);
}

TEST_F(ScriptReading, ByteZeroEndsTheTextOfItsLine) {
  EXPECT_EQ(read(std::string("AB\0CD\nEF\n", 9)), (Lines{"AB", "EF\n"}));
  // The block holds nothing of what followed the byte 0.
  for (int i = 2; i < line_block_bytes; ++i) EXPECT_EQ(line_table[0][i], 0) << "byte " << i;
  // A line that starts with byte 0 is stored with no text: the run stops there.
  EXPECT_EQ(read(std::string("P 1\n\0P 2\nP 3\n", 13)), (Lines{"P 1\n", "", "P 3\n"}));
  // The byte 0 still counts towards the 79 characters.
  EXPECT_EQ(read(repeat('x', 10) + std::string(1, '\0') + repeat('y', 69) + "P 1\n"),
            (Lines{repeat('x', 10), "yP 1\n"}));
}

TEST_F(ScriptReading, AReadErrorDropsTheLineBeingRead) {
  EXPECT_EQ(read("A\nB\nCD", true), (Lines{"A\n", "B\n"}));
  EXPECT_EQ(read("A\nB\n", true), (Lines{"A\n", "B\n"}));
  EXPECT_EQ(read("AB", true), Lines{});
  // Without the error the last line is kept.
  EXPECT_EQ(read("A\nB\nCD", false), (Lines{"A\n", "B\n", "CD"}));
}

TEST_F(ScriptReading, TheFirstThousandLinesAreKeptAndTheRestIgnored) {
  std::string script;
  for (int i = 1; i <= 1200; ++i) script += "L" + std::to_string(i) + "\n";
  Lines lines = read(script);
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines.front(), "L1\n");
  EXPECT_EQ(lines.back(), "L1000\n");
  // The pieces of a cut line count as lines.
  script = repeat('x', 79) + "y\n";
  for (int i = 0; i < 998; ++i) script += "z\n";
  script += "last\nnot read\n";
  lines = read(script);
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines[1], "y\n");
  EXPECT_EQ(lines.back(), "z\n");
}

TEST_F(ScriptReading, PiecesOfAnySizeReadAsTheWholeFile) {
  std::string thousand;
  for (int i = 1; i <= 1001; ++i) thousand += "L" + std::to_string(i) + "\n";
  struct Case {
    std::string content;
    bool read_error;
  };
  const Case cases[] = {
      {"P 1\r\nP\r 2\r\n\r", false},
      {repeat('x', 79) + "\n" + repeat('y', 78) + "\r\r\nz", false},
      {repeat('x', 160) + "abc", true},
      {std::string("AB\0CD\nEF\x1AGH\n", 13), true},
      {"A\nB\nCD", true},
      {repeat('\r', 300) + "A\n" + repeat('\r', 100) + "B", false},
      {thousand, true},
  };
  for (const Case& c : cases) {
    const Lines whole = read(c.content, c.read_error);
    for (size_t size = 1; size <= c.content.size(); size += size < 90 ? 1 : 97) {
      script_begin();
      const auto* bytes = reinterpret_cast<const uint8_t*>(c.content.data());
      for (size_t at = 0; at < c.content.size(); at += size)
        if (!script_take({bytes + at, std::min(size, c.content.size() - at)})) break;
      script_end(c.read_error);
      Lines lines;
      for (int i = 0; i < line_table_size && line_table[i]; ++i) lines.push_back(line_table[i]);
      EXPECT_EQ(lines, whole) << "pieces of " << size << " of a case of " << c.content.size()
                              << " bytes";
    }
  }
}

TEST_F(ScriptReading, TheReadingStopsWhenNothingMoreCanBeUsed) {
  // The position of the byte after which the reader, fed one byte at a time, wants no more.
  auto stop_after = [](const std::string& content) -> long {
    script_begin();
    for (size_t i = 0; i < content.size(); ++i)
      if (!script_take({reinterpret_cast<const uint8_t*>(&content[i]), 1})) return long(i);
    return -1;
  };
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "X\n";
  // The line feed of the 1000th line fills the table.
  EXPECT_EQ(stop_after(lines + "more\n"), long(lines.size()) - 1);
  EXPECT_EQ(stop_after("P 1\n\x1AP 2\n"), 4);
  // Carriage returns and cut lines do not end it early.
  EXPECT_EQ(stop_after(repeat('\r', 5000) + repeat('x', 500)), -1);
  EXPECT_EQ(stop_after(repeat('x', 79 * 999) + "abc"), -1);
}

TEST_F(ScriptReading, ReadingAgainReplacesTheWholeTable) {
  read("A\nB\nC\n");
  EXPECT_EQ(read("D\n"), (Lines{"D\n"}));
  release_line(0);
  EXPECT_EQ(line_table[0], nullptr);
}

// The same rules seen from the outside: a show whose pauses dump the screen. "B #,1,14" fills
// the screen with "#" in 1Eh, so a dump shows whether that line ran.
namespace {
struct Show {
  RunResult result;
  std::string out;
};

Show play(const std::string& script) {
  Show s;
  std::string dir = make_temp_dir();
  write_file(dir + "/install.win", script);
  s.out = dir + "/out";
  s.result = run_winshow({"--headless", "--dump", s.out, "-C", dir});
  return s;
}

Page filled() {
  Page p = blank_page(0x1E);
  for (int i = 0; i < text_page::cells; ++i) p[2 * i] = '#';
  return p;
}
}  // namespace

TEST(ScriptRun, TheRestOfALongLineRunsAsACommand) {
  Show s = play(repeat('X', 79) + "B #,1,14\nP 0\n");
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  EXPECT_TRUE(same_screen(filled(), read_page(s.out + "/0001.bin")));
  // One character less and the command letter is inside the first line.
  s = play(repeat('X', 78) + "B #,1,14\nP 0\n");
  EXPECT_TRUE(same_screen(blank_page(0x07), read_page(s.out + "/0001.bin")));
}

TEST(ScriptRun, LinesThatAreNoCommandsAreSkipped) {
  // An empty line, a blank, a digit and other characters in column 0 do nothing; a lower-case
  // command letter works.
  Show s = play("\n B #,1,14\n9B #,1,14\nZ\n#\nb #,1,14\np 0\n");
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  EXPECT_TRUE(same_screen(filled(), read_page(s.out + "/0001.bin")));
  EXPECT_EQ(read_file(s.out + "/0002.bin"), "");
}

TEST(ScriptRun, ALineStartingWithByteZeroEndsTheRun) {
  Show s = play(std::string("P 0\n\0P 0\nP 0\n", 13));
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  EXPECT_NE(read_file(s.out + "/0001.bin"), "");
  EXPECT_EQ(read_file(s.out + "/0002.bin"), "");
  EXPECT_EQ(read_file(s.out + "/exit.txt"), "0\n");
}

TEST(ScriptRun, ByteTwentySixAndCarriageReturnsInAShow) {
  Show s = play(std::string("B #,1,14\r\nP\r 0\r\n\x1A") + "P 0\n");
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  EXPECT_TRUE(same_screen(filled(), read_page(s.out + "/0001.bin")));
  EXPECT_EQ(read_file(s.out + "/0002.bin"), "");
}

TEST(ScriptRun, LinesPastTheThousandthDoNotRun) {
  std::string filler;
  for (int i = 0; i < 998; ++i) filler += "X\n";
  // Line 1000 is the pause: it runs.
  Show s = play(filler + "B #,1,14\nP 0\n");
  EXPECT_TRUE(same_screen(filled(), read_page(s.out + "/0001.bin")));
  // Line 1001 is the pause: it does not.
  s = play(filler + "X\nB #,1,14\nP 0\n");
  EXPECT_EQ(s.result.status, 0) << s.result.err;
  EXPECT_EQ(read_file(s.out + "/0001.bin"), "");
  EXPECT_TRUE(same_screen(blank_page(0x07), read_page(s.out + "/exit.bin")));
}

// A script of any size is read in the memory of what the line table can use: a show followed by
// a hole of 20 GB (a sparse file) under a 3 GB address-space limit, and a show after 100 MB of
// carriage returns (which vanish, so all of them must be read) under a limit of 64 MB, play as
// the show alone does. Reading the whole file would need the file's size in memory.
namespace {
// Runs winshow headless with dumps in DIR/out, its address space limited to LIMIT bytes; gives
// the exit status, or -1 when it did not exit normally.
int play_limited(const std::string& dir, rlim_t limit, bool recorded) {
  const std::string out = dir + "/out", cast = dir + "/out.cast";
  std::vector<const char*> argv = {WINSHOW_BINARY, "--headless", "--dump", out.c_str(), "-C",
                                   dir.c_str()};
  if (recorded) argv.insert(argv.end(), {"--record", cast.c_str()});
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit r = {limit, limit};
    setrlimit(RLIMIT_AS, &r);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    execv(WINSHOW_BINARY, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace

TEST(ScriptRun, AScriptOfAnySizeIsReadInConstantMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#endif
  const std::string show = "B #,1,14\nP 0\nOA 800,2,10,50,7,1,14,1,15,0,0\nTA3 Welcome\nP 0\n";
  const Show alone = play(show);
  ASSERT_EQ(alone.result.status, 0) << alone.result.err;
  struct Case {
    const char* what;
    std::string before;  // bytes written before the show
    off_t hole;          // bytes of hole after it
    rlim_t limit;
    bool recorded;  // played with --record, whose host passes the reading on
  };
  const Case cases[] = {
      {"a show and a hole of 20 GB", "", off_t(20) << 30, rlim_t(3000) << 20, false},
      {"100 MB of carriage returns and a show", std::string(100u << 20, '\r'), 0,
       rlim_t(64) << 20, false},
      {"the same, recorded", std::string(100u << 20, '\r'), 0, rlim_t(64) << 20, true},
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/install.win";
    write_file(path, c.before + show);
    if (c.hole) {
      ASSERT_EQ(truncate(path.c_str(), off_t(c.before.size() + show.size()) + c.hole), 0);
    }
    EXPECT_EQ(play_limited(dir, c.limit, c.recorded), 0) << c.what;
    for (const char* dump : {"/0001.bin", "/0002.bin", "/exit.bin"})
      EXPECT_TRUE(same_screen(read_page(alone.out + dump), read_page(dir + "/out" + dump)))
          << c.what << ": " << dump;
    std::filesystem::remove(path);
  }
}
