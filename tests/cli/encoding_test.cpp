// Shows written in UTF-8: --encoding utf-8 plays them as their CP437 twins, characters without a
// code are told by line, a UTF-8 show played as CP437 is told with the option to use (and plays
// as its bytes, as before), and --convert-to converts both ways for editing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_with_tty.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
using Args = std::vector<std::string>;

std::string demo_show() { return std::string(WINSHOW_SOURCE_DIR) + "/examples/demo/install.win"; }

// Plays SCRIPT headless from a fresh directory (with an installer that does nothing) with EXTRA
// options; dumps in DIR/out.
struct Played {
  std::string dir;
  RunResult result;
};
Played play(const std::string& script, const Args& extra = {}) {
  Played p;
  p.dir = make_temp_dir();
  write_file(p.dir + "/install.win", script);
  write_file(p.dir + "/install.exe", "#!/bin/sh\nexit 0\n");
  chmod((p.dir + "/install.exe").c_str(), 0755);
  Args args = {"--headless", "--dump", p.dir + "/out", "-C", p.dir};
  args.insert(args.end(), extra.begin(), extra.end());
  p.result = run_winshow(args);
  return p;
}

std::vector<std::string> dump_names(const std::string& out) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

RunResult convert(const std::string& to, const std::string& file) {
  return run_winshow({"--convert-to", to, file});
}
}  // namespace

TEST(ShowEncoding, ConvertingEveryCodeToUtf8AndBackGivesTheSameBytes) {
  const std::string dir = make_temp_dir();
  std::string all;
  for (int code = 0; code < 256; ++code) all += char(code);
  write_file(dir + "/all.win", all);
  RunResult to_utf8 = convert("utf-8", dir + "/all.win");
  ASSERT_EQ(to_utf8.status, 0) << to_utf8.err;
  EXPECT_EQ(to_utf8.err, "");
  EXPECT_EQ(to_utf8.out.substr(0, 4), std::string("\0\xE2\x98\xBA", 4));  // 00h, then ☺
  write_file(dir + "/all.utf8", to_utf8.out);
  RunResult back = convert("cp437", dir + "/all.utf8");
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.err, "");
  EXPECT_EQ(back.out, all);
  // Converting the UTF-8 text as if it were CP437 is told.
  RunResult again = convert("utf-8", dir + "/all.utf8");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "winshow: " + dir + "/all.utf8 is already UTF-8 text, it seems; converted as CP437 all the same\n");
  // A file that is not there.
  RunResult missing = convert("cp437", dir + "/missing.win");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "winshow: cannot read '" + dir + "/missing.win'\n");
}

TEST(ShowEncoding, AUtf8ShowPlaysAsItsCp437Twin) {
  // The demo, converted for editing and played from its UTF-8 form.
  RunResult utf8 = convert("utf-8", demo_show());
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  ASSERT_NE(utf8.out.find("B \xE2\x96\x92,1,7\n"), std::string::npos) << "the backdrop line, B ▒,1,7";
  const std::string keys = "1=a,2=a,3=a,4=a,5=a,6=a,7=a,8=a";
  Played from_utf8 = play(utf8.out, {"--encoding", "utf-8", "--keys", keys});
  Played from_cp437 = play(read_file(demo_show()), {"--keys", keys});
  ASSERT_EQ(from_utf8.result.status, 0) << from_utf8.result.err;
  EXPECT_EQ(from_utf8.result.err, "");
  EXPECT_EQ(from_cp437.result.err, "");
  EXPECT_EQ(from_utf8.result.out, from_cp437.result.out);
  const std::vector<std::string> names = dump_names(from_cp437.dir + "/out");
  ASSERT_GT(names.size(), 3u);
  EXPECT_EQ(dump_names(from_utf8.dir + "/out"), names);
  for (const std::string& n : names) {
    if (n.size() > 4 && n.substr(n.size() - 4) == ".bin") {
      EXPECT_TRUE(same_screen(read_page(from_cp437.dir + "/out/" + n),
                              read_page(from_utf8.dir + "/out/" + n)))
          << n;
    }
  }
}

TEST(ShowEncoding, CharactersWithoutACodeAreQuestionMarksToldByLine) {
  // Line 2 holds é (a code: 82h) and a snowman (none); line 3 an arrow, whose code 1Ah would end
  // the script; line 4 a CP437 byte that is not UTF-8.
  const std::string script = "P 0\nLAL 0,0,caf\xC3\xA9 \xE2\x98\x83\nLAL 1,0,\xE2\x86\x92!\nLAL 2,0,\xB1\nP 0\n";
  const std::string window = "OA 1000,0,0,80,25,0,7,0,7,0,0\n";
  Played p = play(window + script, {"--encoding", "utf-8"});
  EXPECT_EQ(p.result.status, 0);
  const std::string path = p.dir + "/install.win";
  EXPECT_EQ(p.result.err,
            "winshow: " + path + ":3: U+2603 has no CP437 form; shown as '?'\n"
            "winshow: " + path + ":4: U+2192 is CP437 code 1Ah, the end-of-file mark, where a show's reading stops; shown as '?'\n"
            "winshow: " + path + ":5: byte B1h is not UTF-8; shown as '?'\n"
            "winshow: " + path + " is not all UTF-8: a show of CP437 bytes plays without --encoding utf-8\n");
  // The screen is that of the CP437 show with '?' in their places.
  Played twin = play(window + "P 0\nLAL 0,0,caf\x82 ?\nLAL 1,0,?!\nLAL 2,0,?\nP 0\n");
  EXPECT_EQ(twin.result.err, "");
  EXPECT_TRUE(same_screen(read_page(twin.dir + "/out/0002.bin"), read_page(p.dir + "/out/0002.bin")));

  // The terminal host serves the show the same way and tells the same, after the show.
  TtyRun run;
  run.argv = {winshow_binary(), "-C", p.dir, "--encoding", "utf-8"};
  run.tty_in = run.tty_out = true;
  run.env = {"TERM=xterm"};
  TtyResult t = run_with_tty(run);
  EXPECT_FALSE(t.hung);
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.err, p.result.err);
}

TEST(ShowEncoding, AUtf8ShowPlayedAsCp437IsToldAndPlaysAsItsBytes) {
  const std::string script = "OA 1000,0,0,80,25,0,7,0,7,0,0\nP 0\nLAL 0,0,caf\xC3\xA9\nP 0\n";
  Played p = play(script);
  EXPECT_EQ(p.result.status, 0);
  EXPECT_EQ(p.result.err, "winshow: " + p.dir +
                              "/install.win looks like UTF-8 text (line 3); it plays as the PC's "
                              "CP437 bytes: use --encoding utf-8 to convert it as it is read\n");
  // As before: é's two bytes are two cells, ├ and ⌐.
  Page expected = read_page(p.dir + "/out/0001.bin");
  put_text(expected, 0, 0, "caf\xC3\xA9", 0x07);
  EXPECT_TRUE(same_screen(expected, read_page(p.dir + "/out/0002.bin")));
  // A CP437 show is played without a word, and so is one in plain ASCII.
  for (const std::string& plain : {read_file(demo_show()), std::string("P 0\nB #,1,14\nP 0\n")}) {
    Played q = play(plain, {"--keys", "1=a,2=a,3=a,4=a,5=a,6=a,7=a,8=a"});
    EXPECT_EQ(q.result.err.find("UTF-8"), std::string::npos) << q.result.err;
  }
}
