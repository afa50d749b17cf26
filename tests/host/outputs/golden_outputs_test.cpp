// The three outputs of every golden show on every display, checked against the reviewed dumps:
// the PNGs cell by cell against the font and the colours, the GIF frame by frame against the
// PNGs and the clock, and the cast replayed by asciinema in a tmux pane against the dumps.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

#include "support/cast_replay.h"
#include "host/outputs/cast_output.h"
#include "host/outputs/gif_output.h"
#include "host/outputs/png_output.h"
#include "support/observed_show.h"
#include "support/pictures.h"
#include "support/run_winshow.h"

namespace {
// Both strings are directory names under the golden files as well as parts of the test's name, so
// they must match the disk letter for letter.
struct GoldenCase {
  std::string show, display;
};
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.show << "/" << c.display; }

std::vector<GoldenCase> cases() {
  std::vector<GoldenCase> all;
  for (const std::string& s : golden_shows())
    for (const char* d : golden_displays) all.push_back({s, d});
  return all;
}

// A name other than mono and bw gives mode 3, so ega and cga are checked against the same colours.
int mode_of(const std::string& display) { return display == "mono" ? 7 : display == "bw" ? 2 : 3; }

std::string dump_name(int pause) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d", pause);
  return name;
}

// Rounds to the nearest 10 ms, halves upwards: 14999 us gives 1 unit and 15000 us gives 2.
int units(uint64_t us) { return int((us + 5000) / 10000); }

class GoldenOutputs : public ::testing::TestWithParam<GoldenCase> {
 protected:
  // Plays the show with the outputs of MAKE and checks that the PC played it as reviewed.
  ShowTimeline play(const OutputMaker& make) {
    const GoldenCase& c = GetParam();
    // The tests' makers read show_.work for their paths, so show_ must be filled before
    // observe_show calls MAKE.
    show_ = golden_show(c.show, c.display);
    ShowTimeline t = observe_show(show_, make);
    // The timeline's end line sets ran, and only the host's finish writes it: a child that crashes
    // or cannot open an output leaves ran false.
    EXPECT_TRUE(t.ran) << "the show did not end through the host (status " << t.status << "): " << t.err;
    EXPECT_EQ(t.err, "");
    EXPECT_EQ(std::to_string(t.status) + "\n",
              read_file(std::string(WINSHOW_TESTS_DIR) + "/golden/shows/" + c.show + "/expected/" +
                        c.display + "/exit.txt"));
    for (const auto& [n, p] : t.pauses)
      EXPECT_TRUE(same_screen(golden_dump(c.show, c.display, dump_name(n) + ".bin"),
                              read_page(t.dumps + "/" + dump_name(n) + ".bin")))
          << "pause " << n << " played differently";
    EXPECT_FALSE(t.pauses.empty() && golden_dump(c.show, c.display, "0001.bin").empty());
    return t;
  }
  ShowToPlay show_;
};

TEST_P(GoldenOutputs, EachPngShowsItsDumpCellByCell) {
  const GoldenCase& c = GetParam();
  // Fetched before the child is forked: the child inherits the loaded font, and a failed load is
  // reported in this process, where GoogleTest counts it.
  const PcFont& font = test_font();
  std::string dir;
  // MAKE runs in the child, so the output objects never exist here; everything below is read back
  // from the files they left.
  ShowTimeline t = play([&] {
    std::vector<std::unique_ptr<ShowOutput>> o;
    o.push_back(std::make_unique<PngOutput>(show_.work + "/png", font));
    return o;
  });
  dir = show_.work + "/png";
  // Comparing whole sets catches a stray file as well as a missing one. A show without pauses must
  // still leave exit.png.
  std::set<std::string> want = {"exit.png"}, got;
  for (const auto& [n, p] : t.pauses) want.insert(dump_name(n) + ".png");
  for (const auto& e : std::filesystem::directory_iterator(dir)) got.insert(e.path().filename());
  EXPECT_EQ(want, got);
  ASSERT_EQ(t.pauses.size() + 1, want.size());
  for (const auto& [n, p] : t.pauses) {
    std::string error;
    const RgbPicture pic = read_png_file(dir + "/" + dump_name(n) + ".png", error);
    ASSERT_EQ(error, "");
    // The pictures leave the cursor out (8 of these pauses have it at 0,0).
    EXPECT_TRUE(picture_shows(pic, golden_dump(c.show, c.display, dump_name(n) + ".bin"),
                              mode_of(c.display), CursorSpot{}, font))
        << "pause " << n;
  }
  std::string error;
  const RgbPicture pic = read_png_file(dir + "/exit.png", error);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(picture_shows(pic, golden_dump(c.show, c.display, "exit.bin"), mode_of(c.display),
                            CursorSpot{}, font))
      << "exit";
}

TEST_P(GoldenOutputs, TheGifShowsEachPauseAsItsPngAndLastsAsLongAsTheShow) {
  const PcFont& font = test_font();
  ShowTimeline t = play([&] {
    std::vector<std::unique_ptr<ShowOutput>> o;
    o.push_back(std::make_unique<PngOutput>(show_.work + "/png", font));
    o.push_back(std::make_unique<GifOutput>(show_.work + "/show.gif", font));
    return o;
  });
  std::string error;
  const DecodedGif gif = read_gif_file(show_.work + "/show.gif", error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(gif.width, 720);
  ASSERT_EQ(gif.height, 400);
  ASSERT_FALSE(gif.frames.empty());
  EXPECT_EQ(gif.frames[0].width * gif.frames[0].height, 720 * 400) << "the first frame is whole";
  int total = 0;
  for (const GifFrame& f : gif.frames) {
    // Each frame is drawn over what the earlier ones left, so none may be cleared away.
    EXPECT_EQ(f.disposal, DISPOSE_DO_NOT);
    total += f.delay;
  }
  // Signed 64-bit arithmetic keeps the difference from wrapping below zero and the product from
  // overflowing, as 32 bits would past 214748 units, about 36 minutes.
  EXPECT_LE(std::abs(int64_t(total) * 10000 - int64_t(t.end_us)), 10000)
      << "delays " << total << " units, show " << t.end_us << " us";

  // A frame lasts at least 2 units of 10 ms: the screen of a pause that stood for less may be
  // taken over by the next one.
  int compared = 0;
  for (const auto& [n, p] : t.pauses) {
    // Becomes the time of the first frame after the pause, or stays the end of the show. The test
    // is for strictly later, so a frame logged at the pause's own microsecond does not count as
    // its successor.
    uint64_t next = t.end_us;
    for (uint64_t f : t.frames)
      if (f > p.us) {
        next = f;
        break;
      }
    // A pause at 104000 us is unit 10. With the next frame at 114000 us (unit 11) it is skipped;
    // with one at 115000 us (unit 12) it is compared.
    if (units(next) < units(p.us) + 2) continue;
    const RgbPicture png = read_png_file(show_.work + "/png/" + dump_name(n) + ".png", error);
    ASSERT_EQ(error, "");
    const RgbPicture* frame = gif_at(gif, units(p.us));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(picture_differences(png, *frame), "") << "pause " << n << " at " << p.us << " us";
    ++compared;
  }
  const RgbPicture exit_png = read_png_file(show_.work + "/png/exit.png", error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(picture_differences(exit_png, gif.composed.back()), "") << "the last frame";
  // Skipped pauses do not fail the test, so the report carries the number that were really
  // compared.
  RecordProperty("pauses_compared", compared);
}

TEST_P(GoldenOutputs, TheCastReplayedByAsciinemaLeavesEachPausesScreen) {
  if (!replay_tools_present()) GTEST_SKIP() << "tmux or asciinema is not installed";
  const GoldenCase& c = GetParam();
  const std::string cast = show_.work + "/show.cast";
  ShowTimeline t = play([&] {
    std::vector<std::unique_ptr<ShowOutput>> o;
    o.push_back(std::make_unique<CastOutput>(show_.work + "/show.cast"));
    return o;
  });
  const std::string text = read_file(show_.work + "/show.cast");
  ParsedCast parsed = parse_cast(text);
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.width, 80);
  EXPECT_EQ(parsed.height, 25);
  CastPlayer player;
  // The terminal's cursor: shown where the page has it, or hidden.
  const auto cursor_of = [&] {
    // tmux evaluates the condition itself: row and column, both from 0, while the cursor is
    // visible, else the word hidden. wanted_cursor must spell its answer the same way, as the two
    // are compared as strings.
    return player.pane().format("#{?cursor_flag,#{cursor_y} #{cursor_x},hidden}");
  };
  const auto wanted_cursor = [](CursorSpot s) {
    return s.shown ? std::to_string(s.row) + " " + std::to_string(s.col) : std::string("hidden");
  };
  for (const auto& [n, p] : t.pauses) {
    const Page want = golden_dump(c.show, c.display, dump_name(n) + ".bin");
    EXPECT_EQ(player.replay_until(parsed, p.us, want, mode_of(c.display)), "") << "pause " << n;
    EXPECT_EQ(cursor_of(), wanted_cursor(p.cursor)) << "pause " << n;
  }
  const Page want = golden_dump(c.show, c.display, "exit.bin");
  EXPECT_EQ(player.replay_until(parsed, t.end_us, want, mode_of(c.display)), "") << "exit";
  EXPECT_EQ(cursor_of(), wanted_cursor(t.end_cursor)) << "exit";
}

INSTANTIATE_TEST_SUITE_P(Shows, GoldenOutputs, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& p) {
                           std::string name = p.param.show + "_" + p.param.display;
                           // GoogleTest takes only letters, digits and underscores here, so a-b on
                           // ega becomes a_b_ega. Names must also be unique: two shows that differ
                           // only in punctuation would collide. The cast is needed because isalnum
                           // is undefined for negative char values.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });
}  // namespace
