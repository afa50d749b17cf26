// Playing a show in a child process with observers, and the golden shows' files.
#include "support/observed_show.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cli/options.h"
#include "host/headless/headless_host.h"
#include "host/outputs/observed_host.h"
#include "support/views.h"
#include "platform/machine.h"
#include "player/player.h"
#include "support/run_winshow.h"
#include "support/test_pc.h"

namespace fs = std::filesystem;

namespace {
// Writes what the observers were told, as the show's timeline, when the show ends.
class TimelineLog : public ScreenObserver {
 public:
  explicit TimelineLog(std::string path) : path_(std::move(path)) {}
  // The view is left out: the reader in observe_show takes exactly one number after the word
  // "frame".
  void frame(uint64_t us, const VideoView&) override { log_ << "frame " << us << "\n"; }
  void pause_begins(int number, uint64_t us, const VideoView& view) override {
    // The order is number, time, row, column, and observe_show extracts the fields in that order,
    // so both must change together.
    log_ << "pause " << number << " " << us << " " << view.cursor_row() << " "
         << view.cursor_col() << "\n";
  }
  void finished(int status, uint64_t us, const VideoView& view) override {
    // Only this call puts the collected text on disk. A child that dies earlier leaves no
    // timeline, which is how the parent tells that the show did not finish.
    log_ << "end " << status << " " << us << " " << view.cursor_row() << " " << view.cursor_col()
         << "\n";
    ::write_file(path_, log_.str());
  }

 private:
  std::string path_;
  std::ostringstream log_;
};

}  // namespace

const char* const golden_displays[4] = {"ega", "cga", "mono", "bw"};

// A name that is not one of the three tested here, a misspelt one included, gives the EGA.
Display display_named(const std::string& name) {
  if (name == "cga") return Display::cga;
  if (name == "mono") return Display::mono;
  if (name == "bw") return Display::bw;
  return Display::ega;
}

// The child plays the show and leaves its results as files in show.work; the parent waits, then
// rebuilds the timeline from those files, since nothing the child changes in memory reaches it.
ShowTimeline observe_show(const ShowToPlay& show, const OutputMaker& make) {
  ShowTimeline t;
  t.dumps = show.work + "/dump";
  // This also creates show.work when it is missing, which the timeline and stderr files need.
  fs::create_directories(t.dumps);
  const std::string timeline = show.work + "/timeline.txt", err = show.work + "/stderr";
  // Text still buffered at the fork would be copied into the child and could come out twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(e, 2);
    std::vector<std::unique_ptr<ShowOutput>> outputs = make();
    for (auto& o : outputs) {
      std::string error;
      if (!o->open(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::fflush(stderr);
        // _exit runs no destructors or exit handlers of the copied test program. No timeline is
        // written on this path, so the parent sees status 2 with ran still false.
        _exit(2);
      }
    }
    // The outputs watch the show through the host with observers that winshow itself uses;
    // the timeline log sees what they see and is told last.
    TimelineLog log(timeline);
    // These are plain pointers: outputs keeps ownership and, like log, has to stay alive as long
    // as the host calls them.
    std::vector<ScreenObserver*> observers;
    for (auto& o : outputs) observers.push_back(o.get());
    observers.push_back(&log);
    HeadlessConfig config_of_host;
    config_of_host.drive = open_directory_drive(show.dir);
    config_of_host.keys = show.keys;
    config_of_host.dump_dir = t.dumps;
    ObservedHost host(std::make_unique<HeadlessHost>(config_of_host), observers,
                      headless_start_us);
    // The fork copied whatever state earlier tests left in this process, so the reset comes before
    // the PC starts.
    reset_system();
    PcConfig config;
    config.display = show.display;
    pc_start(&host, config);
    player_main();
    // Reached when player_main returns; the child must end here and not run on into the parent's
    // half.
    end_program(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and gives -1.
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  t.err = read_file(err);
  // A missing timeline reads as empty text, so the loop does nothing and the defaults stay.
  std::istringstream in(read_file(timeline));
  // The leading word decides how many numbers follow: "pause 1 250000 24 0" is pause 1 at 250000
  // us, with the cursor at row 24, column 0.
  for (std::string kind; in >> kind;) {
    if (kind == "frame") {
      uint64_t us = 0;
      in >> us;
      t.frames.push_back(us);
    } else if (kind == "pause") {
      int n = 0, row = 0, col = 0;
      uint64_t us = 0;
      in >> n >> us >> row >> col;
      t.pauses[n] = SeenPause{us, cursor_at(row, col)};
    } else if (kind == "end") {
      int status_seen = 0, row = 0, col = 0;
      in >> status_seen >> t.end_us >> row >> col;
      t.end_cursor = cursor_at(row, col);
      t.ran = true;
    }
  }
  return t;
}

std::vector<std::string> golden_shows() {
  std::vector<std::string> shows;
  std::error_code ec;
  // With ec given, a missing folder yields an empty list instead of an exception.
  for (const fs::directory_entry& e : fs::directory_iterator(golden_shows_dir(), ec))
    if (e.is_directory() && fs::exists(e.path() / "install.win")) shows.push_back(e.path().filename());
  // Directory order is unspecified; sorting keeps the order of the tests stable.
  std::sort(shows.begin(), shows.end());
  return shows;
}

ShowToPlay golden_show(const std::string& show, const std::string& display) {
  ShowToPlay s;
  s.dir = golden_shows_dir() + "/" + show;
  s.display = display_named(display);
  s.work = make_temp_dir();
  std::string keys = read_file(s.dir + "/keys");
  while (!keys.empty() && (keys.back() == '\n' || keys.back() == ' ')) keys.pop_back();
  std::string error;
  // A show without a keys file, or with a blank one, plays with no keys and skips the parser.
  if (!keys.empty()) {
    EXPECT_TRUE(parse_key_list(keys, s.keys, error)) << error;
  }
  // A missing args file reads as empty and passes; one with any content fails the test.
  EXPECT_EQ(read_file(s.dir + "/args"), "") << show << ": options of its own are not played here";
  return s;
}

Page golden_dump(const std::string& show, const std::string& display, const std::string& name) {
  return read_page(golden_shows_dir() + "/" + show + "/expected/" + display + "/" + name);
}

const PcFont& test_font() {
  static PcFont font;
  static bool loaded = [] {
    std::string error;
    const bool ok = load_pc_font(pc_font_path(), font, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  // The check inside the lambda runs on the first call only. This one repeats the failure in every
  // later test that asks for the font.
  EXPECT_TRUE(loaded);
  return font;
}
