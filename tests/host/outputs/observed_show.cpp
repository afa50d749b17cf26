// Playing a show in a child process with observers, and the golden shows' files.
#include "observed_show.h"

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
#include "host/headless_host.h"
#include "platform/machine.h"
#include "player/player.h"
#include "support/run_winshow.h"
#include "support/test_pc.h"

namespace fs = std::filesystem;

namespace {
// Lives only in the forked child. The log is gathered in memory and written once, in finish, so a
// timeline file means that the show ended through the host.
class ObservingHost : public HeadlessHost {
 public:
  ObservingHost(HeadlessConfig config, std::vector<std::unique_ptr<ShowOutput>> outputs,
                std::string timeline)
      : HeadlessHost(std::move(config)), outputs_(std::move(outputs)), path_(std::move(timeline)) {}

  uint64_t show_us() const { return now_us() - headless_start_us; }

  // Tells the observers about VIEW when it differs from the last screen they saw.
  void look(const VideoView& view) {
    // seen_ makes the first view count as a change whatever it holds. The sizes are compared
    // before memcmp so that it reads within both pages. A cursor move alone is a change too.
    const bool same = seen_ && view.mode == mode_ && view.cursor_row == row_ &&
                      view.cursor_col == col_ && view.page0.size() == page_.size() &&
                      std::memcmp(view.page0.data(), page_.data(), page_.size()) == 0;
    if (same) return;
    seen_ = true;
    // The bytes are copied because the view only refers to them; a kept span would be compared
    // with itself.
    page_.assign(view.page0.begin(), view.page0.end());
    mode_ = view.mode;
    row_ = view.cursor_row;
    col_ = view.cursor_col;
    log_ << "frame " << show_us() << "\n";
    for (auto& o : outputs_) o->frame(show_us(), view);
  }

  uint64_t time_passes(const VideoView& view) override {
    // Looks before the base class handles the passing time, so a change is stamped with the clock
    // as it stood before that call.
    look(view);
    return HeadlessHost::time_passes(view);
  }

  void pause_begins(int number, const VideoView& view) override {
    // The base class goes first, so the time logged and told to the outputs is the one after its
    // work.
    HeadlessHost::pause_begins(number, view);
    log_ << "pause " << number << " " << show_us() << " " << view.cursor_row << " "
         << view.cursor_col << "\n";
    for (auto& o : outputs_) o->pause_begins(number, show_us(), view);
  }

  [[noreturn]] void finish(int status, const VideoView& view) override {
    for (auto& o : outputs_) o->finished(status, show_us(), view);
    // _exit runs no destructors and flushes no stdio buffers, so the outputs are destroyed here,
    // the log is written and the streams are flushed by hand.
    outputs_.clear();
    log_ << "end " << status << " " << show_us() << " " << view.cursor_row << " "
         << view.cursor_col << "\n";
    write_exit_dump(status, view);
    ::write_file(path_, log_.str());
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
  }

 private:
  std::vector<std::unique_ptr<ShowOutput>> outputs_;
  std::string path_;
  std::ostringstream log_;
  bool seen_ = false;
  std::vector<uint8_t> page_;
  int mode_ = -1, row_ = -1, col_ = -1;
};

// Goes through view_cursor so that its rule, not a copy of it, decides whether a cursor is shown
// at this place.
CursorSpot spot(int row, int col) {
  VideoView v;
  v.cursor_row = row;
  v.cursor_col = col;
  return view_cursor(v);
}

std::string shows_dir() { return std::string(WINSHOW_TESTS_DIR) + "/golden/shows"; }
}  // namespace

const char* const golden_displays[4] = {"ega", "cga", "mono", "bw"};

Display display_named(const std::string& name) {
  if (name == "cga") return Display::cga;
  if (name == "mono") return Display::mono;
  if (name == "bw") return Display::bw;
  return Display::ega;
}

// Plays the show in a child, since finish ends the whole process, and rebuilds what happened from
// the exit status, the stderr file and the timeline.
ShowTimeline observe_show(const ShowToPlay& show, const OutputMaker& make) {
  ShowTimeline t;
  t.dumps = show.work + "/dump";
  fs::create_directories(t.dumps);
  const std::string timeline = show.work + "/timeline.txt", err = show.work + "/stderr";
  // Text still buffered at the fork would be copied into the child and printed a second time when
  // finish flushes.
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
        // Leaves before the host exists, so there is no timeline: the caller sees status 2, the
        // message in err and ran false.
        _exit(2);
      }
    }
    ObservingHost host(HeadlessConfig{show.dir, show.keys, t.dumps}, std::move(outputs), timeline);
    reset_system();
    PcConfig config;
    config.display = show.display;
    pc_start(&host, config);
    // Reports the starting screen before the player runs, so the timeline opens with a frame.
    host.look(pc_view());
    player_main();
    end_program(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which no exit status can equal.
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  t.err = read_file(err);
  std::istringstream in(read_file(timeline));
  // The first word tells how many numbers follow, so these reads must match the lines
  // ObservingHost logs, field for field.
  for (std::string kind; in >> kind;) {
    if (kind == "frame") {
      uint64_t us = 0;
      in >> us;
      t.frames.push_back(us);
    } else if (kind == "pause") {
      int n = 0, row = 0, col = 0;
      uint64_t us = 0;
      in >> n >> us >> row >> col;
      t.pauses[n] = SeenPause{us, spot(row, col)};
    } else if (kind == "end") {
      // Read only to step past it; the status reported is the one from waitpid.
      int status_seen = 0, row = 0, col = 0;
      in >> status_seen >> t.end_us >> row >> col;
      t.end_cursor = spot(row, col);
      t.ran = true;
    }
  }
  return t;
}

std::vector<std::string> golden_shows() {
  std::vector<std::string> shows;
  std::error_code ec;
  // With the error code a missing directory gives an empty list instead of an exception. The order
  // of entries is unspecified, hence the sort.
  for (const fs::directory_entry& e : fs::directory_iterator(shows_dir(), ec))
    if (e.is_directory() && fs::exists(e.path() / "install.win")) shows.push_back(e.path().filename());
  std::sort(shows.begin(), shows.end());
  return shows;
}

ShowToPlay golden_show(const std::string& show, const std::string& display) {
  ShowToPlay s;
  s.dir = shows_dir() + "/" + show;
  s.display = display_named(display);
  // A fresh directory for each call keeps the files of different cases apart.
  s.work = make_temp_dir();
  std::string keys = read_file(s.dir + "/keys");
  while (!keys.empty() && (keys.back() == '\n' || keys.back() == ' ')) keys.pop_back();
  std::string error;
  if (!keys.empty()) {
    EXPECT_TRUE(parse_key_spec(keys, s.keys, error)) << error;
  }
  EXPECT_EQ(read_file(s.dir + "/args"), "") << show << ": options of its own are not played here";
  return s;
}

Page golden_dump(const std::string& show, const std::string& display, const std::string& name) {
  return read_page(shows_dir() + "/" + show + "/expected/" + display + "/" + name);
}

const PcFont& test_font() {
  static PcFont font;
  // The load is tried once, on the first call. After a failure the check below fails again in each
  // later caller, so no test passes on an unloaded font.
  static bool loaded = [] {
    std::string error;
    const bool ok = load_pc_font(pc_font_path(), font, error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }();
  EXPECT_TRUE(loaded);
  return font;
}
