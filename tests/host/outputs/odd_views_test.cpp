// Views no real PC gives, as a hostile or broken one might: a cursor beyond the page, a video
// mode other than 2, 3 and 7, page 0 shorter or longer than the 2000 cells of the screen. Each
// output draws them by the same rules as the terminal, reading no byte beyond the view (the
// sanitizer tree runs these too), and writes every file it would for a real view.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <span>

#include "support/cast_replay.h"
#include "host/outputs/cast_output.h"
#include "host/headless/headless_host.h"
#include "host/outputs/gif_output.h"
#include "host/outputs/observed_host.h"
#include "host/outputs/png_output.h"
#include "support/observed_show.h"
#include "support/pictures.h"
#include "support/run_winshow.h"
#include "support/views.h"

namespace {
// A few moments of a show on one view: a first screen, a pause and the end.
struct Outputs {
  std::string dir = make_temp_dir();
  CastOutput cast{dir + "/show.cast", 1234567890};
  GifOutput gif;
  PngOutput png;
  explicit Outputs(bool cursor) : gif(dir + "/show.gif", test_font(), cursor),
                                  png(dir + "/png", test_font(), cursor) {
    std::string error;
    for (ShowOutput* o : std::initializer_list<ShowOutput*>{&cast, &gif, &png})
      EXPECT_TRUE(o->open(error)) << error;
  }
  void play(const VideoView& first, const VideoView& view) {
    for (ScreenObserver* o : std::initializer_list<ScreenObserver*>{&cast, &gif, &png}) {
      o->frame(0, first);
      o->pause_begins(1, 10000, view);
      o->finished(0, 100000, view);
    }
  }
  std::string cast_text() const { return read_file(dir + "/show.cast"); }
  RgbPicture picture(const std::string& name) const {
    std::string error;
    RgbPicture p = read_png_file(dir + "/png/" + name, error);
    EXPECT_EQ(error, "") << name;
    return p;
  }
  RgbPicture last_frame() const {
    std::string error;
    const DecodedGif g = read_gif_file(dir + "/show.gif", error);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(g.composed.empty()) << "the GIF has no frame";
    return g.composed.empty() ? RgbPicture{} : g.composed.back();
  }
};

}  // namespace

TEST(OddViews, ACursorOffThePageIsDrawnNowhere) {
  const Page page = every_code_page();
  const std::pair<int, int> spots[] = {{25, 0}, {0, 80}, {24, 80}, {25, 79}, {200, 17}, {255, 255}};
  for (const auto& [row, col] : spots) {
    Outputs out(true);
    out.play(view_of(page, 3, row, col), view_of(page, 3, row, col));
    const std::string where = std::to_string(row) + "," + std::to_string(col);
    for (const char* name : {"0001.png", "exit.png"})
      EXPECT_TRUE(picture_shows(out.picture(name), page, 3, CursorSpot{}, test_font())) << where << " " << name;
    EXPECT_TRUE(picture_shows(out.last_frame(), page, 3, CursorSpot{}, test_font())) << where;
    const ParsedCast cast = parse_cast(out.cast_text());
    ASSERT_EQ(cast.error, "");
    for (const CastEvent& e : cast.events)
      EXPECT_EQ(e.data.find("\x1b[?25h"), std::string::npos) << where << ": the cursor was shown";
  }
  // A view without cursor bytes has its cursor at the top left.
  Outputs out(true);
  VideoView none = view_of(page, 3);
  none.cursor = nullptr;
  out.play(none, none);
  EXPECT_TRUE(picture_shows(out.picture("0001.png"), page, 3, cursor_at(0, 0), test_font()));
}

TEST(OddViews, AnyOtherVideoModeLooksAsColourAndModeZeroAsBlackAndWhite) {
  const Page blank(4000, 0);  // code 0 in attribute 0: nothing to see on any monitor
  const std::pair<int, int> modes[] = {{0, 2},  {1, 3},       {4, 3},      {13, 3},
                                       {-1, 3}, {255, 3},     {INT_MAX, 3}, {INT_MIN, 3}};
  for (const Page& page : {every_code_page(), blank}) {
    for (const auto& [mode, like] : modes) {
      const std::string what = "mode " + std::to_string(mode) + (page == blank ? " (blank)" : "");
      Outputs odd(false), usual(false);
      odd.play(view_of(page, mode), view_of(page, mode));
      usual.play(view_of(page, like), view_of(page, like));
      EXPECT_TRUE(picture_shows(odd.picture("0001.png"), page, like, CursorSpot{}, test_font())) << what;
      EXPECT_TRUE(picture_shows(odd.picture("exit.png"), page, like, CursorSpot{}, test_font())) << what;
      EXPECT_TRUE(picture_shows(odd.last_frame(), page, like, CursorSpot{}, test_font())) << what;
      EXPECT_EQ(odd.cast_text(), usual.cast_text()) << what;
    }
  }
}

TEST(OddViews, APageShorterThanTheScreenLeavesTheOtherCellsEmptyAndALongerOneIsCut) {
  const Page page = every_code_page();
  for (size_t size : {size_t(0), size_t(1), size_t(2), size_t(1001), size_t(3999), size_t(4001), size_t(8000)}) {
    const std::string what = std::to_string(size) + " bytes";
    // The page as given (exactly SIZE bytes, so the sanitizer sees a read past it), and the
    // screen it stands for.
    Page given(page.begin(), page.begin() + std::min(size, page.size()));
    given.resize(size, 0xDB);
    Page screen(page.begin(), page.begin() + std::min(size, page.size()));
    screen.resize(4000, 0);
    // Before the odd page, a screen of every code: the odd one replaces all of it.
    Outputs odd(true), usual(true);
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
    std::copy(given.begin(), given.end(), exact.get());
    VideoView view = view_of(page, 3, 5, 5);
    view.page0 = std::span<const uint8_t>(exact.get(), size);
    odd.play(view_of(page, 3, 5, 5), view);
    usual.play(view_of(page, 3, 5, 5), view_of(screen, 3, 5, 5));
    EXPECT_TRUE(picture_shows(odd.picture("0001.png"), screen, 3, cursor_at(5, 5), test_font())) << what;
    EXPECT_TRUE(picture_shows(odd.picture("exit.png"), screen, 3, cursor_at(5, 5), test_font())) << what;
    EXPECT_TRUE(picture_shows(odd.last_frame(), screen, 3, cursor_at(5, 5), test_font())) << what;
    EXPECT_EQ(odd.cast_text(), usual.cast_text()) << what;
  }
}

namespace {
// Counts what an observer is told.
struct Counter : ScreenObserver {
  int frames = 0, pauses = 0;
  void frame(uint64_t, const VideoView&) override { ++frames; }
  void pause_begins(int, uint64_t, const VideoView&) override { ++pauses; }
  void finished(int, uint64_t, const VideoView&) override {}
};
}  // namespace

TEST(OddViews, AHostWhosePageIsEmptyShowsItOnceAsABlankScreen) {
  // The host with observers looks at a view of no bytes at all as at any other: one change
  // (from nothing seen to this), then none while it stays, and a picture of empty cells.
  const std::string dir = make_temp_dir();
  PngOutput png(dir + "/png", test_font());
  std::string error;
  ASSERT_TRUE(png.open(error)) << error;
  Counter counter;
  ObservedHost host(std::make_unique<HeadlessHost>(HeadlessConfig{}), {&counter, &png},
                    headless_start_us);
  VideoView empty = view_of(Page(4000), 3, 25, 80);
  empty.page0 = {};
  host.powered_on(empty);
  for (int i = 0; i < 50; ++i) host.time_passes();
  host.pause_begins(1);
  for (int i = 0; i < 50; ++i) host.time_passes();
  EXPECT_EQ(counter.frames, 1);
  EXPECT_EQ(counter.pauses, 1);
  const RgbPicture pic = read_png_file(dir + "/png/0001.png", error);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(picture_shows(pic, Page(4000, 0), 3, CursorSpot{}, test_font()));
}
