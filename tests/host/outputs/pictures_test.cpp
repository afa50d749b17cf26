// The pictures, decoded with libpng: every character code in every attribute on each kind of
// monitor, the cursor, and the PNG output's files.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/outputs/png_output.h"
#include "support/observed_show.h"
#include "support/pictures.h"
#include "support/run_winshow.h"
#include "support/views.h"

TEST(Pictures, EveryCodeInEveryAttributeLooksAsTheMonitorShowedIt) {
  const Page page = every_code_page();
  struct Case {
    int mode;
    const char* what;
  };
  const Case cases[] = {{3, "colour"}, {7, "monochrome"}, {2, "black-and-white"}};
  for (const Case& c : cases) {
    for (bool cursor : {false, true}) {
      const std::string dir = make_temp_dir() + "/png";
      PngOutput out(dir, test_font(), cursor);
      std::string error;
      ASSERT_TRUE(out.open(error)) << error;
      // Pause 1: the cursor on a blinking cell; pause 2: on cell 0,0 (code 0 in 00h, which shows
      // no text); the end: parked. The cursor is drawn only when asked for.
      out.pause_begins(1, 0, view_of(page, c.mode, 12, 40));
      out.pause_begins(2, 10, view_of(page, c.mode, 0, 0));
      out.finished(0, 20, view_of(page, c.mode));
      const CursorSpot none = cursor_at(25, 80);
      const std::pair<const char*, CursorSpot> files[] = {
          {"0001.png", cursor ? cursor_at(12, 40) : none},
          {"0002.png", cursor ? cursor_at(0, 0) : none},
          {"exit.png", none},
      };
      for (const auto& [name, spot] : files) {
        const RgbPicture pic = read_png_file(dir + "/" + name, error);
        ASSERT_EQ(error, "") << c.what;
        EXPECT_TRUE(picture_shows(pic, page, c.mode, spot, test_font()))
            << c.what << " " << name << (cursor ? " with the cursor" : "");
      }
    }
  }
}

TEST(Pictures, TheOracleSeesAWrongPixel) {
  // The comparison itself: one pixel off in one cell is reported with the cell.
  const Page page = every_code_page();
  const std::string dir = make_temp_dir() + "/png";
  PngOutput out(dir, test_font());
  std::string error;
  ASSERT_TRUE(out.open(error));
  out.finished(0, 0, view_of(page, 3));
  RgbPicture pic = read_png_file(dir + "/exit.png", error);
  ASSERT_EQ(error, "");
  pic.px[size_t(3 * 16 + 5) * 720 + size_t(7 * 9 + 8)][1] ^= 0x55;
  const ::testing::AssertionResult r = picture_shows(pic, page, 3, cursor_at(25, 80), test_font());
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("cell 3,7 "), std::string::npos) << r.message();
}

TEST(Pictures, PicturesAreNumberedByThePauseTheyShow) {
  const std::string dir = make_temp_dir() + "/deeper/png";
  PngOutput out(dir, test_font());
  std::string error;
  ASSERT_TRUE(out.open(error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << "the directory is made when it opens";
  Page page = blank_page(0x1E);
  out.frame(0, view_of(page, 3));  // frames alone make no picture
  out.pause_begins(7, 5, view_of(page, 3));
  out.pause_begins(12345, 9, view_of(page, 3));
  out.finished(0, 10, view_of(page, 3));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"0007.png", "12345.png", "exit.png"}));
}
