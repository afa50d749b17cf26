// --record, --gif and --png on the command line. An output that cannot be written, or a PC font
// that cannot be read, stops the run with status 2 before anything is shown (no dump, no
// installer, no terminal output); trouble part-way is told once and the show plays on to its own
// status. One headless run of a golden show with all three options gives a cast that asciinema
// replays to each pause's dump, a PNG per pause drawn as the monitor showed the dump, and a GIF
// that ends on exit.png; --from-pause N starts them all at pause N. The outputs are read back
// with the helpers of their own tests (libpng, giflib, asciinema in tmux).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_with_tty.h"
#include "support/cast_replay.h"
#include "support/observed_show.h"
#include "support/pictures.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace fs = std::filesystem;

namespace {
using Args = std::vector<std::string>;

// A show folder holding SCRIPT and, when INSTALLER is not empty, an install.exe of those shell
// lines.
std::string make_show(const std::string& script, const std::string& installer = "") {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", script);
  if (!installer.empty()) {
    write_file(dir + "/install.exe", "#!/bin/sh\n" + installer + "\n");
    chmod((dir + "/install.exe").c_str(), 0755);
  }
  return dir;
}

std::vector<std::string> sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::string pause_name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d", n);
  return name;
}

int mode_of(const std::string& display) { return display == "mono" ? 7 : display == "bw" ? 2 : 3; }

std::string golden_dir(const std::string& show) {
  return std::string(WINSHOW_TESTS_DIR) + "/golden/shows/" + show;
}

// The command line that plays golden show SHOW headless on DISPLAY with its keys, dumping into
// DUMP, and EXTRA.
Args golden_args(const std::string& show, const std::string& display, const std::string& dump,
                 const Args& extra) {
  Args args = {"--headless", "--display", display, "--dump", dump, "-C", golden_dir(show)};
  const std::string keys = trimmed(read_file(golden_dir(show) + "/keys"));
  if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Replaces every "DIR" in TEXT with DIR.
std::string with_dir(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
  return text;
}

// A show whose installer leaves a mark: a run that stops at the start leaves none, and no dump.
constexpr const char* marked_show = "*\nB #,1,14\nP 0\n";
}  // namespace

TEST(OutputOptions, AnOutputThatCannotBeWrittenStopsTheRunBeforeAnythingIsShown) {
  struct Case {
    Args args;            // DIR is the scratch directory; DIR/file is a regular file
    std::string message;  // the one line on standard error
  };
  const Case cases[] = {
      {{"--record", "DIR/file/show.cast"}, "winshow: cannot write DIR/file/show.cast: Not a directory"},
      {{"--record", "DIR/missing/show.cast"},
       "winshow: cannot write DIR/missing/show.cast: No such file or directory"},
      {{"--gif", "DIR/file/show.gif"}, "winshow: cannot write DIR/file/show.gif: Not a directory"},
      {{"--gif", "DIR/missing/show.gif"},
       "winshow: cannot write DIR/missing/show.gif: No such file or directory"},
      {{"--png", "DIR/file/pictures"}, "winshow: cannot write DIR/file/pictures: Not a directory"},
      {{"--png", "DIR/file"}, "winshow: cannot write DIR/file: Not a directory"},
      // Good outputs with a bad one: still nothing is shown.
      {{"--record", "DIR/good.cast", "--png", "DIR/good", "--gif", "DIR/file/show.gif"},
       "winshow: cannot write DIR/file/show.gif: Not a directory"},
  };
  for (const Case& c : cases) {
    const std::string scratch = make_temp_dir();
    write_file(scratch + "/file", "a regular file\n");
    const std::string show = make_show(marked_show, "touch " + scratch + "/installer-ran; echo ran");
    Args args = {"--headless", "--dump", scratch + "/dump", "-C", show};
    for (const std::string& a : c.args) args.push_back(with_dir(a, scratch));
    const std::string what = with_dir(c.args[1], scratch);
    const RunResult r = run_winshow(args);
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.err, with_dir(c.message, scratch) + "\n") << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(file_names_in(scratch + "/dump"), std::set<std::string>{}) << what << ": no dump";
    EXPECT_FALSE(fs::exists(scratch + "/installer-ran")) << what << ": the installer ran";
    EXPECT_EQ(read_file(scratch + "/file"), "a regular file\n") << what;
  }

  // On the terminal: refused before the terminal is touched.
  const std::string scratch = make_temp_dir();
  write_file(scratch + "/file", "x");
  const std::string show = make_show(marked_show, "touch " + scratch + "/installer-ran");
  TtyRun run;
  run.argv = {winshow_binary(), "-C", show, "--record", scratch + "/file/show.cast"};
  run.tty_in = run.tty_out = true;
  run.env = {"TERM=xterm-256color"};
  const TtyResult t = run_with_tty(run);
  EXPECT_FALSE(t.hung);
  EXPECT_EQ(t.status, 2);
  EXPECT_EQ(t.err, "winshow: cannot write " + scratch + "/file/show.cast: Not a directory\n");
  EXPECT_EQ(t.terminal, "") << "the terminal was drawn on";
  EXPECT_FALSE(fs::exists(scratch + "/installer-ran"));
}

TEST(OutputOptions, APcFontThatCannotBeReadStopsThePicturesNamingItsPackage) {
  const std::string scratch = make_temp_dir();
  write_file(scratch + "/not-a-font", std::string(4096, 'x'));
  struct Case {
    std::string font;    // WINSHOW_PC_FONT
    Args outputs;        // under DIR/out
    std::string reason;  // after "PATH: "
  };
  const Case cases[] = {
      {scratch + "/nowhere/default8x16.psf.gz", {"--gif", "show.gif"}, "No such file or directory"},
      {scratch + "/nowhere/default8x16.psf.gz", {"--png", "pictures"}, "No such file or directory"},
      {scratch + "/nowhere/default8x16.psf.gz",
       {"--record", "show.cast", "--gif", "show.gif", "--png", "pictures"},
       "No such file or directory"},
      {scratch + "/not-a-font", {"--png", "pictures"}, "it is not a PSF console font"},
  };
  for (const Case& c : cases) {
    const std::string out = make_temp_dir();
    const std::string show = make_show(marked_show, "touch " + out + "/installer-ran");
    TtyRun run;
    run.argv = {winshow_binary(), "--headless", "--dump", out + "/dump", "-C", show};
    for (size_t i = 0; i < c.outputs.size(); i += 2)
      run.argv.insert(run.argv.end(), {c.outputs[i], out + "/" + c.outputs[i + 1]});
    run.env = {"WINSHOW_PC_FONT=" + c.font};
    const TtyResult r = run_with_tty(run);
    EXPECT_EQ(r.status, 2) << c.font;
    EXPECT_EQ(r.err, "winshow: cannot read the PC font " + c.font + ": " + c.reason +
                         " (install the Debian package console-data)\n");
    EXPECT_EQ(r.out, "");
    // Nothing was made: no output, no dump, no installer run.
    EXPECT_EQ(file_names_in(out), std::set<std::string>{"dump"}) << c.font;
    EXPECT_EQ(file_names_in(out + "/dump"), std::set<std::string>{});
  }

  // A recording needs no font.
  const std::string out = make_temp_dir();
  TtyRun run;
  run.argv = {winshow_binary(), "--headless", "-C", make_show("B #,1,14\nP 0\n"), "--record",
              out + "/show.cast"};
  run.env = {"WINSHOW_PC_FONT=" + scratch + "/nowhere/default8x16.psf.gz"};
  const TtyResult r = run_with_tty(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(parse_cast(read_file(out + "/show.cast")).error, "");
}

TEST(OutputOptions, TroublePartWayIsToldOnceTheShowPlaysOnAndTheRunEndsWithStatusThree) {
  // Two pauses with the installer between them, then a bad handle: status 1 without outputs. The
  // installer can take the picture directory away while the show runs (the pictures go on into
  // the folder that was opened, which is gone). A failed output makes the status 3 whatever the
  // show's own.
  const std::string script =
      "OA 0,5,10,20,3,1,14,1,15,0,0\nLAC 1,before\nP 0\n*\nLAC 1,after\nP 0\n"
      "OB 7,2,2,10,2\nLAC 2,never\nP 0\n";
  struct Case {
    const char* what;
    Args outputs;                    // DIR is the scratch directory
    std::string installer;           // what the installer does besides printing
    std::vector<std::string> lines;  // told on standard error
  };
  const Case cases[] = {
      {"the picture directory becomes a file",
       {"--png", "DIR/pictures"},
       "rm -rf DIR/pictures && echo taken > DIR/pictures",
       {"winshow: cannot write DIR/pictures/0002.png: No such file or directory"}},
      {"a full disk under the recording", {"--record", "/dev/full"}, "", {"winshow: cannot write /dev/full: No space left on device"}},
      {"a full disk under the animation", {"--gif", "/dev/full"}, "", {"winshow: cannot write /dev/full: No space left on device"}},
      {"all three at once",
       {"--record", "/dev/full", "--gif", "/dev/full", "--png", "DIR/pictures"},
       "rm -rf DIR/pictures && echo taken > DIR/pictures",
       {"winshow: cannot write /dev/full: No space left on device",
        "winshow: cannot write /dev/full: No space left on device",
        "winshow: cannot write DIR/pictures/0002.png: No such file or directory"}},
  };
  // The show as it plays without outputs.
  const std::string plain_dir = make_temp_dir();
  const std::string plain_show = make_show(script, "echo configured");
  const RunResult plain = run_winshow({"--headless", "--dump", plain_dir + "/dump", "-C", plain_show});
  ASSERT_EQ(plain.status, 1) << plain.err;
  // Said of the show's own folder, the line that ended it.
  ASSERT_EQ(plain.err, bad_handle_note(plain_show, 7, "OB 7,2,2,10,2"));
  const std::map<std::string, std::string> plain_dumps = files_in(plain_dir + "/dump");
  ASSERT_TRUE(plain_dumps.count("0002.bin"));

  for (const Case& c : cases) {
    const std::string scratch = make_temp_dir();
    const std::string show =
        make_show(script, (c.installer.empty() ? "" : with_dir(c.installer, scratch) + "\n") + "echo configured");
    Args args = {"--headless", "--dump", scratch + "/dump", "-C", show};
    for (const std::string& a : c.outputs) args.push_back(with_dir(a, scratch));
    const RunResult r = run_winshow(args);
    EXPECT_EQ(r.status, 3) << c.what;
    EXPECT_EQ(r.out, plain.out) << c.what;
    std::vector<std::string> want = sorted_lines(bad_handle_note(show, 7, "OB 7,2,2,10,2"));
    for (const std::string& l : c.lines) want.push_back(with_dir(l, scratch));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(sorted_lines(r.err), want) << c.what << ":\n" << r.err;
    EXPECT_EQ(files_in(scratch + "/dump"), plain_dumps) << c.what << ": the show played differently";
    if (!c.installer.empty()) {
      EXPECT_EQ(read_file(scratch + "/pictures"), "taken\n") << c.what << ": the pictures went on";
    }
  }
}

// The host that starts no installer hands on what the outputs tell: a failed output is status 3
// with --no-installer as without it.
TEST(OutputOptions, AFailedOutputIsStatusThreeWithOrWithoutTheInstaller) {
  const std::string show = make_show("OA 0,5,10,20,3,1,14,1,15,0,0\nLAC 1,before\nP 3\n*\nLAC 1,after\nP 3\n",
                                     "echo configured");
  for (const Args& extra : {Args{}, Args{"--no-installer"}}) {
    Args args = {"--headless", "-C", show, "--record", "/dev/full"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = run_winshow(args);
    const std::string what = extra.empty() ? "with the installer" : "with --no-installer";
    EXPECT_EQ(r.status, 3) << what;
    EXPECT_NE(r.err.find("winshow: cannot write /dev/full: No space left on device\n"), std::string::npos)
        << what << ": " << r.err;
  }
}

namespace {
struct GoldenRun {
  std::string show, display;
};
void PrintTo(const GoldenRun& g, std::ostream* os) { *os << g.show << "/" << g.display; }

// Every golden show, on the displays in turn.
std::vector<GoldenRun> golden_runs() {
  std::vector<GoldenRun> runs;
  int i = 0;
  for (const std::string& s : golden_shows()) runs.push_back({s, golden_displays[i++ % 4]});
  return runs;
}

class AllThreeOutputs : public ::testing::TestWithParam<GoldenRun> {};
}  // namespace

TEST_P(AllThreeOutputs, OneHeadlessRunGivesACastPicturesAndAnAnimationOfTheReviewedScreens) {
  const GoldenRun& g = GetParam();
  const int mode = mode_of(g.display);
  // When each pause begins and the show ends, on the virtual clock of the same show.
  const ShowTimeline timeline = observe_show(golden_show(g.show, g.display), [] {
    return std::vector<std::unique_ptr<ShowOutput>>{};
  });
  ASSERT_TRUE(timeline.ran) << timeline.err;

  const std::string out = make_temp_dir();
  const RunResult r = run_winshow(golden_args(g.show, g.display, out + "/dump",
                                              {"--record", out + "/show.cast", "--gif",
                                               out + "/show.gif", "--png", out + "/png"}));
  const std::string expected = golden_dir(g.show) + "/expected/" + g.display;
  EXPECT_EQ(std::to_string(r.status) + "\n", read_file(expected + "/exit.txt"));
  EXPECT_EQ(r.out, read_file(expected + "/stdout.txt"));
  EXPECT_EQ(r.err, golden_show_stderr(g.show, golden_dir(g.show)));

  // The dumps are the reviewed ones, and there is a picture for each of them.
  std::set<std::string> want_pngs = {"exit.png"};
  std::vector<int> pauses;
  for (const auto& [n, p] : timeline.pauses) {
    pauses.push_back(n);
    want_pngs.insert(pause_name(n) + ".png");
    EXPECT_TRUE(same_screen(golden_dump(g.show, g.display, pause_name(n) + ".bin"),
                            read_page(out + "/dump/" + pause_name(n) + ".bin")))
        << "pause " << n;
  }
  ASSERT_TRUE(same_screen(golden_dump(g.show, g.display, "exit.bin"), read_page(out + "/dump/exit.bin")));
  EXPECT_EQ(file_names_in(out + "/png"), want_pngs);

  const PcFont& font = test_font();
  std::string error;
  for (int n : pauses) {
    const RgbPicture pic = read_png_file(out + "/png/" + pause_name(n) + ".png", error);
    ASSERT_EQ(error, "");
    EXPECT_TRUE(picture_shows(pic, golden_dump(g.show, g.display, pause_name(n) + ".bin"), mode,
                              CursorSpot{}, font))
        << "pause " << n;
  }
  const RgbPicture exit_png = read_png_file(out + "/png/exit.png", error);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(picture_shows(exit_png, golden_dump(g.show, g.display, "exit.bin"), mode, CursorSpot{}, font));

  const DecodedGif gif = read_gif_file(out + "/show.gif", error);
  ASSERT_EQ(error, "");
  ASSERT_FALSE(gif.composed.empty());
  EXPECT_EQ(picture_differences(exit_png, gif.composed.back()), "") << "the GIF's last frame";
  int units = 0;
  for (const GifFrame& f : gif.frames) units += f.delay;
  EXPECT_LE(std::abs(int64_t(units) * 10000 - int64_t(timeline.end_us)), 10000)
      << "delays " << units << " units, show " << timeline.end_us << " us";

  if (!replay_tools_present()) GTEST_SKIP() << "tmux or asciinema is not installed";
  const ParsedCast cast = parse_cast(read_file(out + "/show.cast"));
  ASSERT_EQ(cast.error, "");
  CastPlayer player;
  for (const auto& [n, p] : timeline.pauses)
    EXPECT_EQ(player.replay_until(cast, p.us, read_page(out + "/dump/" + pause_name(n) + ".bin"), mode), "")
        << "pause " << n << " at " << p.us << " us";
  EXPECT_EQ(player.replay_until(cast, timeline.end_us, read_page(out + "/dump/exit.bin"), mode), "")
      << "the end";
}

INSTANTIATE_TEST_SUITE_P(GoldenShows, AllThreeOutputs, ::testing::ValuesIn(golden_runs()),
                         [](const ::testing::TestParamInfo<GoldenRun>& p) {
                           std::string name = p.param.show + "_" + p.param.display;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(OutputOptions, FromPauseNTheOutputsBeginAtPauseN) {
  // The tour: five pauses, an explode, the installer; shown from pause 3.
  const std::string show = "tour", display = "ega";
  const auto outputs = [](const std::string& dir) {
    return Args{"--record", dir + "/show.cast", "--gif", dir + "/show.gif", "--png", dir + "/png"};
  };
  const std::string full = make_temp_dir(), later = make_temp_dir();
  const RunResult all = run_winshow(golden_args(show, display, full + "/dump", outputs(full)));
  ASSERT_EQ(all.status, 0) << all.err;
  Args args = golden_args(show, display, later + "/dump", outputs(later));
  args.insert(args.end(), {"--from-pause", "3"});
  const RunResult from = run_winshow(args);
  ASSERT_EQ(from.status, 0) << from.err;
  EXPECT_EQ(from.err, "");

  // The pictures from pause 3 on, the same files as the full run's.
  const std::map<std::string, std::string> pngs = files_in(later + "/png"), full_pngs = files_in(full + "/png");
  std::set<std::string> names;
  for (const auto& [name, bytes] : pngs) {
    names.insert(name);
    EXPECT_TRUE(full_pngs.count(name) && full_pngs.at(name) == bytes) << name;
  }
  EXPECT_EQ(names, (std::set<std::string>{"0003.png", "0004.png", "0005.png", "exit.png"}));

  // The animation starts with pause 3's picture and ends with the last one.
  std::string error;
  const DecodedGif gif = read_gif_file(later + "/show.gif", error);
  ASSERT_EQ(error, "");
  ASSERT_FALSE(gif.composed.empty());
  const RgbPicture third = read_png_file(later + "/png/0003.png", error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(picture_differences(third, gif.composed.front()), "") << "the GIF's first frame";
  EXPECT_EQ(picture_differences(read_png_file(later + "/png/exit.png", error), gif.composed.back()), "");

  // The clock of both starts when pause 3 begins: what comes after is what the full run has
  // after pause 3, as much later.
  const ShowTimeline timeline = observe_show(golden_show(show, display), [] {
    return std::vector<std::unique_ptr<ShowOutput>>{};
  });
  ASSERT_TRUE(timeline.ran && timeline.pauses.count(3)) << timeline.err;
  const uint64_t third_us = timeline.pauses.at(3).us;
  int units = 0;
  for (const GifFrame& f : gif.frames) units += f.delay;
  EXPECT_LE(std::abs(int64_t(units) * 10000 - int64_t(timeline.end_us - third_us)), 10000)
      << "delays " << units << " units, the show from pause 3 " << timeline.end_us - third_us << " us";
  const ParsedCast cast = parse_cast(read_file(later + "/show.cast")),
                   full_cast = parse_cast(read_file(full + "/show.cast"));
  ASSERT_EQ(cast.error, "");
  ASSERT_EQ(full_cast.error, "");
  ASSERT_FALSE(cast.events.empty());
  EXPECT_EQ(cast.events.front().us, 0u);
  std::vector<uint64_t> times, full_times;
  for (const CastEvent& e : cast.events)
    if (e.us > 0) times.push_back(e.us);
  for (const CastEvent& e : full_cast.events)
    if (e.us > third_us) full_times.push_back(e.us - third_us);
  EXPECT_FALSE(times.empty());
  EXPECT_EQ(times, full_times) << "the changes after pause 3";
  // The recording starts with pause 3's screen.
  if (!replay_tools_present()) GTEST_SKIP() << "tmux or asciinema is not installed";
  CastPlayer player;
  EXPECT_EQ(player.replay_until(cast, 0, golden_dump(show, display, "0003.bin"), 3), "");
  EXPECT_EQ(player.replay_until(cast, cast.events.back().us, golden_dump(show, display, "exit.bin"), 3), "");
}
