// Recordings made to be shared: a GIF that loops when asked (and only then: without the option
// it is the very file it was), a cast with a title, and a cast whose timestamp SOURCE_DATE_EPOCH
// fixes, so that the same show gives the same bytes.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/pictures.h"
#include "support/run_winshow.h"

namespace {
// The demo played headless with ARGS added.
RunResult demo_with(std::vector<std::string> args) {
  std::vector<std::string> all = {"--headless", "-C", std::string(WINSHOW_SOURCE_DIR) + "/examples/demo"};
  all.insert(all.end(), args.begin(), args.end());
  return run_winshow(all);
}

// The first line of the file at PATH.
std::string header_of(const std::string& path) {
  const std::string text = read_file(path);
  return text.substr(0, text.find('\n'));
}
}  // namespace

TEST(Sharing, GifLoopAddsTheLoopExtensionAndNothingElse) {
  const std::string dir = make_temp_dir();
  ASSERT_EQ(demo_with({"--gif", dir + "/once.gif"}).status, 0);
  ASSERT_EQ(demo_with({"--gif", dir + "/loop.gif", "--gif-loop"}).status, 0);
  std::string error;
  const DecodedGif once = read_gif_file(dir + "/once.gif", error);
  ASSERT_EQ(error, "");
  const DecodedGif loop = read_gif_file(dir + "/loop.gif", error);
  ASSERT_EQ(error, "");
  EXPECT_FALSE(once.loops);
  EXPECT_TRUE(loop.loops);
  // The extension says "for ever" (a count of 0), and the rest of the file is the same bytes.
  const std::string extension = std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  const std::string looped = read_file(dir + "/loop.gif");
  const size_t at = looped.find(extension);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(looped.substr(0, at) + looped.substr(at + extension.size()), read_file(dir + "/once.gif"));
  ASSERT_EQ(loop.frames.size(), once.frames.size());
  for (size_t i = 0; i < once.frames.size(); ++i) EXPECT_EQ(loop.frames[i].delay, once.frames[i].delay) << i;
}

TEST(Sharing, TheCastHasTheTitleAskedForAndSourceDateEpochFixesItsTime) {
  const std::string dir = make_temp_dir();
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  ASSERT_EQ(demo_with({"--record", dir + "/a.cast", "--title", "Nimbus \"2.0\"\x01"}).status, 0);
  ASSERT_EQ(demo_with({"--record", dir + "/b.cast", "--title", "Nimbus \"2.0\"\x01"}).status, 0);
  ASSERT_EQ(demo_with({"--record", dir + "/plain.cast"}).status, 0);
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(read_file(dir + "/a.cast"), read_file(dir + "/b.cast")) << "the same show, the same bytes";
  EXPECT_EQ(header_of(dir + "/a.cast"),
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1700000000, "
            "\"title\": \"Nimbus \\\"2.0\\\"\\u0001\", \"env\": {\"TERM\": \"xterm-256color\"}}");
  EXPECT_EQ(header_of(dir + "/plain.cast"),
            "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1700000000, "
            "\"env\": {\"TERM\": \"xterm-256color\"}}");
  // The events are those of a cast without a title.
  const std::string a = read_file(dir + "/a.cast"), plain = read_file(dir + "/plain.cast");
  EXPECT_EQ(a.substr(a.find('\n')), plain.substr(plain.find('\n')));
  // A SOURCE_DATE_EPOCH that is no number is the clock's time, as without it.
  setenv("SOURCE_DATE_EPOCH", "yesterday", 1);
  ASSERT_EQ(demo_with({"--record", dir + "/c.cast"}).status, 0);
  unsetenv("SOURCE_DATE_EPOCH");
  const std::string c = header_of(dir + "/c.cast");
  const long long stamp = std::atoll(c.substr(c.find("\"timestamp\": ") + 13).c_str());
  EXPECT_GT(stamp, 1700000000LL) << c;
}

// --max-pause: a screen that stood longer is recorded as standing that long, in the cast and the
// GIF alike; what stood less is as it was, and the screens are the same.
TEST(Sharing, MaxPauseShortensTheLongScreensOfRecordings) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win",
             "OA 0,5,10,40,5,1,15,1,14,0,0\nLAC 1,first\nP 30\nWA\nLAC 2,second\nP 2\nCA\n");
  auto last_event_s = [](const std::string& cast) {
    const size_t line = cast.rfind("\n[", cast.size() - 2);
    return std::stod(cast.substr(line + 2));
  };
  auto gif_units = [](const DecodedGif& gif) {
    int units = 0;
    for (const GifFrame& f : gif.frames) units += f.delay;
    return units;
  };
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  ASSERT_EQ(run_winshow({"--headless", dir, "--record", dir + "/full.cast", "--gif", dir + "/full.gif"}).status, 0);
  ASSERT_EQ(run_winshow({"--headless", dir, "--record", dir + "/cut.cast", "--gif", dir + "/cut.gif",
                         "--max-pause", "5"}).status, 0);
  ASSERT_EQ(run_winshow({"--headless", dir, "--record", dir + "/long.cast", "--max-pause", "40"}).status, 0);
  unsetenv("SOURCE_DATE_EPOCH");
  const std::string full = read_file(dir + "/full.cast"), cut = read_file(dir + "/cut.cast");
  // P 30 from 12:00:00.50 stands 29.5 s, then P 2 about 1 s: cut to 5 s, 24.5 s less.
  EXPECT_NEAR(last_event_s(full) - last_event_s(cut), 24.5, 0.01) << cut;
  EXPECT_EQ(read_file(dir + "/long.cast"), full) << "no screen stood 40 s";
  // The same events but for their times.
  auto events_without_times = [](const std::string& cast) {
    std::string out;
    size_t at = cast.find('\n');
    while (at != std::string::npos && at + 1 < cast.size()) {
      const size_t end = cast.find('\n', at + 1);
      const std::string line = cast.substr(at + 1, end - at - 1);
      out += line.substr(line.find(',')) + "\n";
      at = end;
    }
    return out;
  };
  EXPECT_EQ(events_without_times(cut), events_without_times(full));
  std::string error;
  const DecodedGif full_gif = read_gif_file(dir + "/full.gif", error);
  ASSERT_EQ(error, "");
  const DecodedGif cut_gif = read_gif_file(dir + "/cut.gif", error);
  ASSERT_EQ(error, "");
  EXPECT_NEAR(gif_units(full_gif) - gif_units(cut_gif), 2450, 2);
  ASSERT_EQ(cut_gif.composed.size(), full_gif.composed.size());
  EXPECT_EQ(picture_differences(full_gif.composed.back(), cut_gif.composed.back()), "");
}

// --hold-last-pause: the recordings end on the last pause's screen, when that pause ends; what
// follows it is left out. The PNGs are as without it, exit.png the exit screen.
TEST(Sharing, HoldLastPauseEndsTheRecordingsOnTheLastPausesScreen) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "B \xB1,1,7\nOA 0,5,10,40,5,1,15,1,14,0,0\nLAC 1,first\nP 1\n"
                                   "LAC 2,second\nP 2\nCA\nOB 0,10,10,20,3,4,15,4,14,0,0\nCB\n");
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  ASSERT_EQ(run_winshow({"--headless", dir, "--record", dir + "/full.cast", "--gif", dir + "/full.gif",
                         "--png", dir + "/full"}).status, 0);
  ASSERT_EQ(run_winshow({"--headless", dir, "--record", dir + "/held.cast", "--gif", dir + "/held.gif",
                         "--png", dir + "/held", "--hold-last-pause"}).status, 0);
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_EQ(files_in(dir + "/held"), files_in(dir + "/full")) << "the PNGs, exit.png too, are the same";
  std::string error;
  const RgbPicture pause2 = read_png_file(dir + "/full/0002.png", error);
  ASSERT_EQ(error, "");
  const RgbPicture exit = read_png_file(dir + "/full/exit.png", error);
  const DecodedGif full = read_gif_file(dir + "/full.gif", error);
  ASSERT_EQ(error, "");
  const DecodedGif held = read_gif_file(dir + "/held.gif", error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(picture_differences(exit, full.composed.back()), "") << "without it, the exit screen";
  EXPECT_EQ(picture_differences(pause2, held.composed.back()), "") << "with it, pause 2's screen";
  // Pause 1 (in second 0) ends at 12:00:01, pause 2 one change of the seconds later, at
  // 12:00:02: 1.5 s after the start, where the GIF ends.
  int units = 0;
  for (const GifFrame& f : held.frames) units += f.delay;
  EXPECT_NEAR(units, 150, 2);
  // The cast is the full one up to pause 2's end.
  const std::string full_cast = read_file(dir + "/full.cast"), held_cast = read_file(dir + "/held.cast");
  EXPECT_LT(held_cast.size(), full_cast.size());
  EXPECT_EQ(full_cast.compare(0, held_cast.size(), held_cast), 0) << held_cast;
}

// --scale N and --aspect 4:3: the GIF and the PNGs are the 720x400 pictures N times over, their
// rows stretched to 4:3 (400 rows to 540 for each N), every pixel the one of the plain picture
// under it; without them they are as they were (the golden outputs check that byte for byte).
TEST(Sharing, ScaleAndAspectMakeTheSamePicturesLarger) {
  const std::string dir = make_temp_dir();
  const std::string demo = std::string(WINSHOW_SOURCE_DIR) + "/tests/golden/shows/tour";
  ASSERT_EQ(run_winshow({"--headless", demo, "--gif", dir + "/plain.gif", "--png", dir + "/plain"}).status, 0);
  struct Size {
    std::vector<std::string> args;
    int width, height;
  } sizes[] = {
      {{"--scale", "2"}, 1440, 800},
      {{"--aspect", "4:3"}, 720, 540},
      {{"--scale", "2", "--aspect=4:3"}, 1440, 1080},
  };
  std::string error;
  const RgbPicture plain_png = read_png_file(dir + "/plain/0002.png", error);
  ASSERT_EQ(error, "");
  const DecodedGif plain_gif = read_gif_file(dir + "/plain.gif", error);
  ASSERT_EQ(error, "");
  auto same_under = [](const RgbPicture& big, const RgbPicture& plain, int width, int height) {
    if (big.width != width || big.height != height) return std::string("the size is ") +
        std::to_string(big.width) + "x" + std::to_string(big.height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int sx = x * 720 / width, sy = int(int64_t(y) * 400 / height);
        if (big.at(x, y) != plain.at(sx, sy))
          return "pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
      }
    return std::string();
  };
  for (const Size& s : sizes) {
    const std::string name = s.args[0] + s.args.back();
    std::vector<std::string> args = {"--headless", demo, "--gif", dir + "/big.gif", "--png", dir + "/big"};
    args.insert(args.end(), s.args.begin(), s.args.end());
    ASSERT_EQ(run_winshow(args).status, 0) << name;
    const RgbPicture png = read_png_file(dir + "/big/0002.png", error);
    ASSERT_EQ(error, "") << name;
    EXPECT_EQ(same_under(png, plain_png, s.width, s.height), "") << name;
    const DecodedGif gif = read_gif_file(dir + "/big.gif", error);
    ASSERT_EQ(error, "") << name;
    EXPECT_EQ(gif.width, s.width) << name;
    EXPECT_EQ(gif.height, s.height) << name;
    ASSERT_EQ(gif.frames.size(), plain_gif.frames.size()) << name;
    for (size_t i = 0; i < gif.frames.size(); i += 7)
      EXPECT_EQ(same_under(gif.composed[i], plain_gif.composed[i], s.width, s.height), "") << name << " frame " << i;
    EXPECT_EQ(same_under(gif.composed.back(), plain_gif.composed.back(), s.width, s.height), "") << name;
  }
}

// "-" for standard output: the cast or the GIF is what the file would hold, and what the show
// itself writes on standard output (the installer's lines, the bad-handle report) goes to
// standard error, so that the recording stays whole. At a terminal, standard output is the
// terminal's, and "-" is refused.
TEST(Sharing, ADashIsStandardOutputForTheCastAndTheGif) {
  const std::string dir = make_temp_dir();
  const std::string demo = std::string(WINSHOW_SOURCE_DIR) + "/examples/demo";
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  ASSERT_EQ(run_winshow({"--headless", demo, "--record", dir + "/demo.cast"}).status, 0);
  const RunResult cast = run_winshow({"--headless", demo, "--record", "-"});
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(cast.status, 0) << cast.err;
  EXPECT_EQ(cast.out, read_file(dir + "/demo.cast"));
  EXPECT_NE(cast.err.find("NIMBUS WRITER 2.0 - Configuration"), std::string::npos) << "the installer's lines";

  write_file(dir + "/install.win", read_file(golden_shows_dir() + "/badhandle/install.win"));
  ASSERT_EQ(run_winshow({"--headless", dir, "--gif", dir + "/bad.gif"}).status, 1);
  const RunResult gif = run_winshow({"--headless", dir, "--gif", "-"});
  EXPECT_EQ(gif.status, 1);
  EXPECT_EQ(gif.out, read_file(dir + "/bad.gif"));
  // The show's own standard output, then the note of the line that ended it.
  EXPECT_EQ(gif.err, "wns_savres called with a bad handle!!\n" + bad_handle_note(dir, 4, "OB 7,2,2,10,2"));

  const RunResult both = run_winshow({"--headless", dir, "--gif", "-", "--record", "-"});
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("cannot both have standard output"), std::string::npos) << both.err;
  const RunResult terminal = run_winshow({dir, "--record", "-"});
  EXPECT_EQ(terminal.status, 2);
  EXPECT_NE(terminal.err.find("--record - and --gif - need --headless"), std::string::npos) << terminal.err;
  // A GIF is not written to a terminal (its bytes would act on it); a cast, text with its escapes
  // written out, is.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  RunSetup at_terminal;
  at_terminal.stdout_fd = slave;
  const RunResult gif_there = run_winshow_with({"--headless", dir, "--gif", "-"}, at_terminal);
  EXPECT_EQ(gif_there.status, 2);
  EXPECT_EQ(gif_there.err, "winshow: --gif - would write the GIF's bytes to the terminal; redirect standard "
                           "output to a file or a program, or name a file (try --help)\n");
  EXPECT_EQ(run_winshow_with({"--headless", dir, "--record", "-"}, at_terminal).status, 1);
  close(slave);
  close(master);
}
