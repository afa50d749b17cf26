// Output paths that cannot be written: refused when the output opens, before anything is shown;
// trouble part-way is reported once and the show plays on to its end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "host/outputs/cast_output.h"
#include "host/outputs/gif_output.h"
#include "host/outputs/png_output.h"
#include "support/observed_show.h"
#include "support/run_winshow.h"

namespace {
// getline drops the newline, and text that ends in one yields no empty last line, so the size is
// the number of messages: "a\nb\n" gives 2.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}
}  // namespace

TEST(OutputPaths, AnUnwritablePathIsRefusedWhenTheOutputOpens) {
  const std::string dir = make_temp_dir();
  // A plain file used as a folder, in the middle of a path or as the folder for the pictures,
  // gives "Not a directory"; a parent that doesn't exist gives "No such file or directory".
  write_file(dir + "/file", "x");
  std::filesystem::create_directories(dir + "/adir");
  struct Case {
    std::string kind, path, reason;
  };
  const Case cases[] = {
      {"gif", dir + "/missing/show.gif", "No such file or directory"},
      {"gif", dir + "/adir", "Is a directory"},
      {"cast", dir + "/missing/show.cast", "No such file or directory"},
      {"cast", dir + "/file/show.cast", "Not a directory"},
      {"png", dir + "/file", "Not a directory"},
      {"png", dir + "/file/pictures", "Not a directory"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ShowOutput> out;
    // Each kind in the table must match one of these three tests, else out stays null and the open
    // below dereferences it.
    if (c.kind == "gif") out = std::make_unique<GifOutput>(c.path, test_font());
    if (c.kind == "cast") out = std::make_unique<CastOutput>(c.path);
    if (c.kind == "png") out = std::make_unique<PngOutput>(c.path, test_font());
    std::string error;
    EXPECT_FALSE(out->open(error)) << c.kind << " " << c.path;
    EXPECT_EQ(error, "winshow: cannot write " + c.path + ": " + c.reason);
  }
}

TEST(OutputPaths, AShowWithAnUnwritableOutputDoesNotStart) {
  ShowToPlay show = golden_show("tour", "ega");
  ShowTimeline t = observe_show(show, [&] {
    std::vector<std::unique_ptr<ShowOutput>> o;
    o.push_back(std::make_unique<CastOutput>(show.work + "/none/show.cast"));
    return o;
  });
  EXPECT_EQ(t.status, 2);
  // The whole error text is compared, newline included, so a second message would fail here too.
  EXPECT_EQ(t.err, "winshow: cannot write " + show.work + "/none/show.cast: No such file or directory\n");
  EXPECT_FALSE(t.ran);
  EXPECT_TRUE(t.frames.empty());
}

TEST(OutputPaths, TroublePartWayIsReportedOnceAndTheShowGoesOn) {
  ShowToPlay show = golden_show("tour", "ega");
  const std::string png = show.work + "/png";
  // Only the second picture is blocked: the folder itself can be opened, so the trouble comes
  // after the show has started.
  std::filesystem::create_directories(png + "/0002.png");  // a directory where a picture goes
  ShowTimeline t = observe_show(show, [&] {
    std::vector<std::unique_ptr<ShowOutput>> o;
    // Linux lets /dev/full be opened but fails writes to it with "No space left on device", so
    // these two outputs get past open and fail later.
    o.push_back(std::make_unique<CastOutput>("/dev/full"));
    o.push_back(std::make_unique<GifOutput>("/dev/full", test_font()));
    o.push_back(std::make_unique<PngOutput>(png, test_font()));
    return o;
  });
  EXPECT_TRUE(t.ran);
  EXPECT_EQ(t.status, 3) << "an output failed";
  EXPECT_EQ(t.pauses.size(), 5u) << "every pause was played";
  // The last screen must still match the golden dump, so failing outputs have not changed what the
  // show draws.
  EXPECT_TRUE(same_screen(golden_dump("tour", "ega", "exit.bin"), read_page(t.dumps + "/exit.bin")));
  const std::vector<std::string> lines = lines_of(t.err);
  EXPECT_EQ(lines.size(), 3u) << t.err;
  int full = 0, picture = 0;
  for (const std::string& l : lines) {
    // Each comparison adds 1 when true. The cast and the GIF share a path and so a message, hence
    // 2 here and 1 for the picture, which together account for all three lines.
    full += l == "winshow: cannot write /dev/full: No space left on device";
    picture += l == "winshow: cannot write " + png + "/0002.png: Is a directory";
  }
  EXPECT_EQ(full, 2) << t.err;
  EXPECT_EQ(picture, 1) << t.err;
  // The other pictures were still written.
  for (const char* name : {"0001.png", "0003.png", "0005.png", "exit.png"})
    EXPECT_TRUE(std::filesystem::is_regular_file(png + "/" + name)) << name;
}
