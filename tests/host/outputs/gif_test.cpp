// The GIF, decoded with giflib and composed frame by frame: blinking, long stands, fast steps
// and the rounding of delays to the format's 10 ms.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include "host/outputs/gif_output.h"
#include "support/observed_show.h"
#include "support/pictures.h"
#include "support/run_winshow.h"
#include "support/views.h"

namespace {
struct Gif {
  std::string path = make_temp_dir() + "/show.gif";
  GifOutput out;
  explicit Gif(bool cursor = false) : out(path, test_font(), cursor) {
    std::string error;
    EXPECT_TRUE(out.open(error)) << error;
  }
  DecodedGif read() {
    std::string error;
    DecodedGif g = read_gif_file(path, error);
    EXPECT_EQ(error, "");
    return g;
  }
};

int total_units(const DecodedGif& g) {
  int total = 0;
  for (const GifFrame& f : g.frames) total += f.delay;
  return total;
}
}  // namespace

TEST(GifOutput, BlinkingCellsAndTheCursorAlternateEveryQuarterSecond) {
  const Page page = every_code_page();
  for (int mode : {3, 7, 2}) {
    Gif gif(true);
    // On from the start; the pause at 0.1 s starts the blink's clock again; the end at 1.2 s.
    gif.out.frame(0, view_of(page, mode, 12, 40));
    gif.out.pause_begins(1, 100000, view_of(page, mode, 12, 40));
    gif.out.finished(0, 1200000, view_of(page, mode, 12, 40));
    const DecodedGif g = gif.read();
    EXPECT_EQ(total_units(g), 120) << "mode " << mode;
    EXPECT_FALSE(g.loops) << "the GIF plays once";
    // Flips at 0.35, 0.6, 0.85 and 1.1 s; the end shows the on phase.
    const std::pair<int, bool> times[] = {{5, true},  {20, true}, {34, true},  {35, false},
                                          {59, false}, {60, true}, {85, false}, {109, false},
                                          {110, true}, {119, true}, {120, true}};
    for (const auto& [units, on] : times) {
      const RgbPicture* frame = gif_at(g, units);
      ASSERT_NE(frame, nullptr);
      EXPECT_TRUE(picture_shows(*frame, page, mode, cursor_at(12, 40), test_font(), on))
          << "mode " << mode << " at " << units << " units";
    }
  }
}

TEST(GifOutput, WithoutTheCursorDrawnAStillScreenIsOneFrame) {
  Gif gif;
  gif.out.frame(0, view_of(blank_page(0x1E), 3, 5, 5));
  gif.out.finished(0, 3000000, view_of(blank_page(0x1E), 3, 5, 5));
  const DecodedGif g = gif.read();
  ASSERT_EQ(g.frames.size(), 1u);
  EXPECT_EQ(g.frames[0].delay, 300);
  EXPECT_TRUE(picture_shows(g.composed[0], blank_page(0x1E), 3, cursor_at(25, 80), test_font()));
}

TEST(GifOutput, AFrameStoresOnlyTheRectangleOfChangedPixels) {
  Page page = blank_page(0x07);
  put_text(page, 3, 5, "X", 0x9E);  // one blinking cell
  Gif gif;
  gif.out.frame(0, view_of(page, 3));
  put_text(page, 20, 70, "-", 0x07);
  gif.out.frame(400000, view_of(page, 3));
  gif.out.finished(0, 1000000, view_of(page, 3));
  const DecodedGif g = gif.read();
  ASSERT_GE(g.frames.size(), 4u);
  EXPECT_EQ(g.frames[0].width * g.frames[0].height, 720 * 400);
  bool saw_dash = false;
  for (size_t i = 1; i < g.frames.size(); ++i) {
    const GifFrame& f = g.frames[i];
    EXPECT_EQ(f.disposal, DISPOSE_DO_NOT);
    // Either the X's pixels in cell 3,5 or the dash's in cell 20,70 (its middle rows only).
    const bool in_x = f.left >= 45 && f.left + f.width <= 54 && f.top >= 48 && f.top + f.height <= 64;
    const bool in_dash = f.left >= 630 && f.left + f.width <= 639 && f.top > 320 && f.top + f.height < 336;
    saw_dash = saw_dash || in_dash;
    EXPECT_TRUE(in_x || in_dash) << "frame " << i << " at " << f.left << "," << f.top << " size "
                                 << f.width << "x" << f.height;
  }
  EXPECT_TRUE(saw_dash);
  EXPECT_TRUE(picture_shows(g.composed.back(), page, 3, cursor_at(25, 80), test_font()));
}

TEST(GifOutput, AChangeOfModeRedrawsTheScreenInTheNewColours) {
  Gif gif;
  Page page = every_code_page();
  for (size_t i = 1; i < page.size(); i += 2) page[i] &= 0x7F;  // nothing blinks
  gif.out.frame(0, view_of(page, 3));
  gif.out.frame(500000, view_of(page, 2));
  gif.out.finished(0, 1000000, view_of(page, 7));
  const DecodedGif g = gif.read();
  const std::pair<int, int> shown[] = {{10, 3}, {60, 2}, {100, 7}};
  for (const auto& [units, mode] : shown) {
    const RgbPicture* frame = gif_at(g, units);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(picture_shows(*frame, page, mode, cursor_at(25, 80), test_font())) << "mode " << mode;
  }
}

TEST(GifOutput, AStandLongerThanAFrameCanLastIsCarriedOnByMoreFrames) {
  Gif gif;
  Page page = every_code_page();
  for (size_t i = 1; i < page.size(); i += 2) page[i] &= 0x7F;  // nothing blinks
  gif.out.frame(0, view_of(page, 3));
  gif.out.finished(0, 700000000, view_of(page, 3));  // 700 s
  const DecodedGif g = gif.read();
  EXPECT_EQ(total_units(g), 70000);
  ASSERT_EQ(g.frames.size(), 2u);
  EXPECT_EQ(g.frames[0].delay, 65535);
  EXPECT_EQ(g.composed[1], g.composed[0]) << "the carrying frame changes nothing";
  EXPECT_TRUE(picture_shows(g.composed.back(), page, 3, cursor_at(25, 80), test_font()));
}

TEST(GifOutput, FastStepsKeepTheirTimeToTheNearestUnitAndTheDelaysAddUp) {
  // A cell changes every STEP microseconds 40 times, as an exploding window's frames do. A
  // frame starts at a step's unit (its time to the nearest 10 ms) and takes in the steps of the
  // next unit too: every frame but the last lasts 2 units or more.
  for (uint64_t step : {3000u, 11000u, 15000u, 26000u}) {
    Gif gif;
    std::vector<Page> pages;
    std::vector<uint64_t> times;
    Page page = blank_page(0x1F);
    for (int k = 0; k < 40; ++k) {
      put_text(page, 10, 20 + k, std::string(1, char('A' + k % 26)), uint8_t(0x1F + k));
      pages.push_back(page);
      times.push_back(uint64_t(k) * step);
      gif.out.frame(times.back(), view_of(page, 3));
    }
    const uint64_t end = times.back() + 50000;
    gif.out.finished(0, end, view_of(page, 3));
    const DecodedGif g = gif.read();
    const int end_units = int((end + 5000) / 10000);
    EXPECT_EQ(total_units(g), end_units) << "step " << step;
    for (size_t i = 0; i + 1 < g.frames.size(); ++i)
      EXPECT_GE(g.frames[i].delay, 2) << "step " << step << ", frame " << i;
    // The frames' starts, and the last step each one shows.
    std::vector<int> starts;
    std::vector<size_t> last;
    for (size_t k = 0; k < times.size(); ++k) {
      const int u = int((times[k] + 5000) / 10000);
      if (starts.empty() || u >= starts.back() + 2) {
        starts.push_back(starts.empty() ? 0 : u);
        last.push_back(k);
      }
      last.back() = k;
    }
    for (int u = 0; u <= end_units; ++u) {
      size_t f = 0;
      while (f + 1 < starts.size() && starts[f + 1] <= u) ++f;
      const size_t k = last[f];
      const RgbPicture* frame = gif_at(g, u);
      ASSERT_NE(frame, nullptr);
      EXPECT_TRUE(picture_shows(*frame, pages[k], 3, cursor_at(25, 80), test_font()))
          << "step " << step << " us, unit " << u << ": step " << k;
    }
  }
}
