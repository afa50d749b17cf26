// The asciicast: its header and events, what it sends for a change, blinking and the cursor,
// a long blink cut short by a way out, and replays by Debian's asciinema in tmux of every
// character code in every attribute.
#include <gtest/gtest.h>

#include "support/cast_replay.h"
#include "host/outputs/cast_output.h"
#include "support/observed_show.h"
#include "support/run_winshow.h"
#include "support/views.h"

namespace {
struct Cast {
  std::string path = make_temp_dir() + "/show.cast";
  CastOutput out{path, 1234567890};
  Cast() {
    std::string error;
    EXPECT_TRUE(out.open(error)) << error;
  }
  ParsedCast read() {
    ParsedCast p = parse_cast(read_file(path));
    EXPECT_EQ(p.error, "");
    return p;
  }
};

// The text of DATA with every CSI sequence (ESC [ ... final byte) taken out.
std::string without_sequences(const std::string& data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\x1b' && i + 1 < data.size() && data[i + 1] == '[') {
      i += 2;
      while (i < data.size() && !(data[i] >= 0x40 && data[i] <= 0x7E)) ++i;
      continue;
    }
    out += data[i];
  }
  return out;
}
}  // namespace

TEST(CastOutput, JsonStringsEscapeQuotesBackslashesAndControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"a\"b", "a\\\"b"},
      {"back\\slash", "back\\\\slash"},
      {"\x1b[0m", "\\u001b[0m"},
      {std::string("\x01\x1f\x7f", 3), "\\u0001\\u001f\\u007f"},
      {"line\n", "line\\n"},
      {"\xe2\x96\x91", "\xe2\x96\x91"},  // UTF-8 goes as it is
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    json_escape(text, out);
    EXPECT_EQ(out, json) << text;
  }
}

TEST(CastOutput, AfterTheFirstPaintOnlyWhatChangedIsSent) {
  Cast cast;
  Page page = blank_page(0x1E);
  cast.out.frame(0, view_of(page, 3));
  put_text(page, 2, 3, "AB", 0x1E);
  put_text(page, 2, 79, "Z", 0x4F);
  cast.out.frame(500000, view_of(page, 3));
  cast.out.frame(600000, view_of(page, 3, 4, 5));      // the cursor appears
  cast.out.frame(700000, view_of(page, 3, 4, 5));      // nothing changed
  cast.out.frame(800000, view_of(page, 3, 4, 6));      // the cursor moves
  cast.out.frame(900000, view_of(page, 3));            // and is parked
  cast.out.finished(0, 1500000, view_of(page, 3));
  const ParsedCast p = cast.read();
  EXPECT_EQ(p.header,
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1234567890, \"env\": "
            "{\"TERM\": \"xterm-256color\"}}");
  ASSERT_EQ(p.events.size(), 5u);
  EXPECT_EQ(p.events[0].us, 0u);
  EXPECT_EQ(p.events[0].data.substr(0, 17), "\x1b[0m\x1b[?25l\x1b[H\x1b[2J");
  EXPECT_EQ(without_sequences(p.events[0].data), std::string(2000, ' '));
  const std::pair<uint64_t, std::string> later[] = {
      // The pen of the first paint goes on; a change of colours sets only what changes.
      {500000, "\x1b[3;4HAB\x1b[3;80H\x1b[38;5;231;48;5;124mZ"},
      {600000, "\x1b[5;6H\x1b[?25h"},
      {800000, "\x1b[5;7H"},
      {900000, "\x1b[?25l"},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p.events[i + 1].us, later[i].first);
    EXPECT_EQ(p.events[i + 1].kind, "o");
    EXPECT_EQ(p.events[i + 1].data, later[i].second) << "event " << i + 1;
  }
}

TEST(CastOutput, CellContentsNeverReachTheTerminalAsControlCharacters) {
  Cast cast;
  const Page page = every_code_page();
  cast.out.finished(0, 0, view_of(page, 3));
  const ParsedCast p = cast.read();
  ASSERT_EQ(p.events.size(), 1u);
  const std::string text = without_sequences(p.events[0].data);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    EXPECT_FALSE(c < 0x20 || c == 0x7F) << "byte " << int(c) << " at " << i;
    // No C1 control either (U+0080..U+009F is C2 80..C2 9F).
    if (c == 0xC2 && i + 1 < text.size()) {
      EXPECT_FALSE(static_cast<unsigned char>(text[i + 1]) < 0xA0) << "a C1 control at " << i;
    }
  }
}

TEST(CastOutput, BlinkingCellsFlipEveryQuarterSecondWhileTheyAreShown) {
  struct Case {
    int mode;
    uint8_t attr;
    std::vector<std::pair<uint64_t, std::string>> flips;  // after the first paint
  };
  // The first paint ends in 07h's colours, light grey on black.
  const std::string first_off = "\x1b[4;6H\x1b[38;5;19;48;5;19mX", on = "\x1b[4;6H\x1b[38;5;227mX",
                    off = "\x1b[4;6H\x1b[38;5;19mX";
  const Case cases[] = {
      // The pause at 0.1 s starts the clock again; flips at 0.35, 0.6, 0.85; the end at 1 s
      // shows the on phase.
      {3, 0x9E, {{350000, first_off}, {600000, on}, {850000, off}, {1000000, on}}},
      // A blinking cell that looks the same in both phases: monochrome 80h shows nothing.
      {7, 0x80, {}},
  };
  for (const Case& c : cases) {
    Cast cast;
    Page page = blank_page(0x07);
    put_text(page, 3, 5, "X", c.attr);
    cast.out.frame(0, view_of(page, c.mode));
    cast.out.pause_begins(1, 100000, view_of(page, c.mode));
    cast.out.finished(0, 1000000, view_of(page, c.mode));
    const ParsedCast p = cast.read();
    ASSERT_EQ(p.events.size(), c.flips.size() + 1) << "mode " << c.mode;
    for (size_t i = 0; i < c.flips.size(); ++i) {
      EXPECT_EQ(p.events[i + 1].us, c.flips[i].first);
      EXPECT_EQ(p.events[i + 1].data, c.flips[i].second) << "flip " << i;
    }
  }
}

TEST(CastOutput, AWayOutThatWaitsCutsALongBlinkShortAndTheCastEndsWhereItGot) {
  // A pause at 0.1 s restarts the blink: flips at 0.35, 0.6, ... The host is asked every eight
  // flips whether a way out waits (a signal caught): a short end is as it always was.
  struct Case {
    const char* what;
    bool waiting;
    uint64_t end_us;
    size_t events;   // the first paint included
    uint64_t last_us;
  };
  const Case cases[] = {
      {"a long pause, nothing waiting: every flip and the end", false, 10100000, 41, 10100000},
      {"a long pause, a way out waiting: seven flips, no more", true, 1000100000, 8, 1850000},
      {"a short stretch, a way out waiting: every flip and the end", true, 1000000, 5, 1000000},
  };
  for (const Case& c : cases) {
    Cast cast;
    cast.out.ask_way_out([&] { return c.waiting; });
    Page page = blank_page(0x07);
    put_text(page, 3, 5, "X", 0x9E);
    cast.out.frame(0, view_of(page, 3));
    cast.out.pause_begins(1, 100000, view_of(page, 3));
    cast.out.finished(0, c.end_us, view_of(page, 3));
    const ParsedCast p = cast.read();
    ASSERT_EQ(p.events.size(), c.events) << c.what;
    EXPECT_EQ(p.events.back().us, c.last_us) << c.what;
  }
}

TEST(CastReplay, EveryCodeInEveryAttributeReplaysExactlyOnEachDisplay) {
  if (!replay_tools_present()) GTEST_SKIP() << "tmux or asciinema is not installed";
  const Page page = every_code_page();
  CastPlayer player;
  for (int mode : {3, 7, 2}) {
    Cast cast;
    cast.out.frame(0, view_of(page, mode, 12, 40));
    cast.out.frame(1000, view_of(page, mode));
    cast.out.finished(0, 2000, view_of(page, mode));
    const ParsedCast p = cast.read();
    EXPECT_EQ(player.replay_until(p, 0, page, mode), "") << "mode " << mode;
    EXPECT_EQ(player.pane().format("#{cursor_x} #{cursor_y} #{cursor_flag}"), "40 12 1");
    EXPECT_EQ(player.replay_until(p, 1000, page, mode), "") << "mode " << mode;
    EXPECT_EQ(player.pane().format("#{cursor_flag}"), "0");
  }
}
