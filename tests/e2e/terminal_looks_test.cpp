// How attributes look on a real terminal (tmux, 256 colours) for monochrome and black-and-white
// displays, and blinking.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "support/tmux_pane.h"
#include "host/text_page.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
#define SKIP_WITHOUT_TMUX_HERE() \
  if (TmuxPane::missing()) GTEST_SKIP() << "tmux is not installed, so there is no terminal to play in"

struct Played {
  std::string dir;
  Page first;  // page 0 at the first pause, headless
};

Played play(const std::string& script, const std::string& display, TmuxPane& pane) {
  Played p{make_temp_dir(), {}};
  write_file(p.dir + "/install.win", script);
  RunResult r = run_winshow({"--headless", "--dump", p.dir + "/d", "--display", display, "-C", p.dir});
  EXPECT_EQ(r.status, 0) << r.err;
  p.first = read_page(p.dir + "/d/0001.bin");
  pane.run(std::string(WINSHOW_BINARY) + " --display " + display + " -C " + p.dir);
  // Wait for the show's text to arrive.
  TmuxPane::wait_for([&] { return pane.format("#{alternate_on}") == "1" && pane.text().find("Sample") != std::string::npos; });
  return p;
}

bool blank(uint8_t code) { return code == 0 || code == 0x20 || code == 0xFF; }
}  // namespace

TEST(TerminalLooks, MonochromeShowsUnderlineIntensityReverseAndInvisibleCells) {
  SKIP_WITHOUT_TMUX_HERE();
  TmuxPane pane(80, 25);
  std::string script = "OA 1000,0,0,80,6,0,7,0,7,0,0\n";
  const int colours[][2] = {{0, 7}, {0, 15}, {0, 1}, {0, 9}, {7, 0}, {0, 0}};
  for (int i = 0; i < 6; ++i)
    script += "AAW " + std::to_string(colours[i][0]) + "," + std::to_string(colours[i][1]) +
              "\nLAL " + std::to_string(i) + ",0,Sample text\n";
  script += "P 30\n";
  Played p = play(script, "mono", pane);
  ASSERT_EQ(p.first.size(), size_t(text_page::page_bytes));
  std::set<int> kinds;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const TermScreen cells = pane.screen();
    int wrong = 0;
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 11; ++c) {
        const size_t at = size_t(r * text_page::row_bytes + c * 2);
        const uint8_t code = p.first[at], attr = p.first[at + 1];
        const TermCell& t = cells[size_t(r)][size_t(c)];
        kinds.insert(attr);
        // Light grey on black; intensity is white; 70h black on light grey; 00h and 08h are
        // black on black; foreground 1 is underlined.
        int fg = (attr & 8) ? 231 : 248, bg = 16;
        bool underline = (attr & 7) == 1;
        if ((attr & 0x77) == 0x70) fg = 16, bg = 248, underline = false;
        if ((attr & 0x77) == 0x00) fg = 16, bg = 16, underline = false;
        const bool ok = t.bg == bg && (blank(code) || (t.fg == fg && t.underline == underline));
        if (!ok && attempt == 1)
          ADD_FAILURE() << "row " << r << " col " << c << " attr " << std::hex << int(attr)
                        << ": fg " << std::dec << t.fg << " bg " << t.bg << " underline "
                        << t.underline << ", wanted fg " << fg << " bg " << bg << " underline "
                        << underline;
        wrong += !ok;
      }
    }
    if (wrong == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // The show did carry each kind of attribute.
  for (int a : {0x07, 0x0F, 0x01, 0x09, 0x70, 0x00}) EXPECT_TRUE(kinds.count(a)) << std::hex << a;
  pane.keys("Escape");
}

TEST(TerminalLooks, BlackAndWhiteShowsOnlyGreys) {
  SKIP_WITHOUT_TMUX_HERE();
  TmuxPane pane(80, 25);
  std::string script = "B \xB1,1,7\nOA 500,3,5,40,6,1,14,4,15,0,0\nLAC 1,Sample text\n";
  script += "OB 0,12,30,30,4,2,12,3,11,0,0\nLBC 1,More text\nP 30\n";
  play(script, "bw", pane);
  auto grey = [](int c) { return c == 16 || c == 231 || (c >= 232 && c <= 255) ; };
  const TermScreen cells = pane.screen();
  int seen = 0;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const TermCell& t = cells[size_t(r)][size_t(c)];
      if (t.unreported) continue;
      ++seen;
      EXPECT_TRUE(grey(t.bg)) << r << "," << c << " bg " << t.bg;
      if (t.ch != U' ') {
        EXPECT_TRUE(grey(t.fg)) << r << "," << c << " fg " << t.fg;
      }
    }
  EXPECT_GT(seen, 1500);
  pane.keys("Escape");
}

TEST(TerminalLooks, BlinkingCellsBlinkAboutTwiceASecond) {
  SKIP_WITHOUT_TMUX_HERE();
  TmuxPane pane(80, 25);
  // Text attribute 9Eh: blinking yellow on blue, next to steady text.
  Played p = play("OA 0,5,5,30,3,1,14,1,14,0,0\nLAL 0,1,Sample\nAAW 9,14\nLAL 1,1,Blink\nP 30\n",
                  "ega", pane);
  ASSERT_EQ(p.first[size_t(7 * text_page::row_bytes + 7 * 2 + 1)], 0x9E) << "the B of Blink blinks";
  int on = 0, off = 0, changes = 0, last = -1;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1600)) {
    const TermScreen cells = pane.screen();
    const TermCell& b = cells[7][7];
    const TermCell& steady = cells[6][7];
    EXPECT_EQ(steady.fg, 227);  // the S of Sample never blinks
    EXPECT_EQ(b.ch, U'B');
    EXPECT_EQ(b.bg, 19);
    const int phase = b.fg == 227 ? 1 : b.fg == 19 ? 0 : -2;
    EXPECT_NE(phase, -2) << "fg " << b.fg;
    on += phase == 1;
    off += phase == 0;
    if (last >= 0 && phase != last) ++changes;
    last = phase;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_GT(on, 0);
  EXPECT_GT(off, 0);
  // A quarter second on and a quarter off: about six changes in 1.6 s.
  EXPECT_GE(changes, 4);
  EXPECT_LE(changes, 9);
  pane.keys("Escape");
}

TEST(TerminalLooks, OutsideUtf8AGlyphTheTerminalsLineDrawingLacksIsDrawnInAscii) {
  // xterm-256color's line-drawing set has no arrows and no block: ncurses would send its own
  // stand-in letter in the line-drawing set, so that a run of down arrows came out as tees
  // (and a run of blocks as the 0 of that set). They must show as their ASCII characters.
  SKIP_WITHOUT_TMUX_HERE();
  struct Case {
    uint8_t code;
    char32_t shown;
  };
  for (const Case c : {Case{0x19, U'v'}, Case{0xDB, U'#'}}) {
    TmuxPane pane(80, 25);
    const std::string dir = make_temp_dir();
    write_file(dir + "/install.win", std::string("B ") + char(c.code) + ",1,9\nP 30\n");
    pane.run("LC_ALL=C " + std::string(WINSHOW_BINARY) + " -C " + dir);
    TmuxPane::wait_for([&] {
      const TermScreen s = pane.screen();
      return pane.format("#{alternate_on}") == "1" && s[24][79].ch != U' ';
    });
    const TermScreen cells = pane.screen();
    int wrong = 0;
    for (int r = 0; r < 25; ++r)
      for (int col = 0; col < 80; ++col)
        if (cells[size_t(r)][size_t(col)].ch != c.shown && ++wrong <= 5)
          ADD_FAILURE() << "code " << std::hex << int(c.code) << std::dec << " at row " << r
                        << " col " << col << ": U+" << std::hex
                        << uint32_t(cells[size_t(r)][size_t(col)].ch) << ", wanted U+"
                        << uint32_t(c.shown);
    pane.keys("Escape");
  }
}
