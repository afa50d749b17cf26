// ObservedHost: observers see every change of the real headless PC's screen with its virtual
// time, the screen of every pause as the host's own dump has it, and nothing before the first
// shown pause.
#include "host/outputs/observed_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include <unistd.h>

#include "host/headless/headless_host.h"
#include "platform/machine.h"
#include "player/player.h"
#include "support/test_pc.h"

namespace {
namespace fs = std::filesystem;
using Page = std::vector<uint8_t>;

struct Event {
  char kind;  // 'f' frame, 'p' pause
  int number;
  uint64_t show_us;
  Page page;
};

class Recorder : public ScreenObserver {
 public:
  std::vector<Event> events;
  void frame(uint64_t t, const VideoView& v) override { add('f', 0, t, v); }
  void pause_begins(int n, uint64_t t, const VideoView& v) override { add('p', n, t, v); }
  void finished(int, uint64_t, const VideoView&) override {}

 private:
  void add(char kind, int n, uint64_t t, const VideoView& v) {
    events.push_back(Event{kind, n, t, Page(v.page0.begin(), v.page0.end())});
  }
};

Page read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Page(std::istreambuf_iterator<char>(in), {});
}

// A show's folder for one test, removed with everything in it when the test is done.
struct ShowDir {
  fs::path path;
  explicit ShowDir(fs::path p) : path(std::move(p)) {}
  ShowDir(const ShowDir&) = delete;
  ~ShowDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(const char* name) const { return path / name; }
};

// Plays SCRIPT on the headless PC behind an ObservedHost; dumps go to DIR/dump.
void play_in(const ShowDir& show, const std::string& script, Recorder& rec, int first_shown_pause) {
  const fs::path& dir = show.path;
  fs::remove_all(dir);
  fs::create_directories(dir / "dump");
  std::ofstream(dir / "install.win", std::ios::binary) << script;
  reset_system();
  ObservedHost host(std::make_unique<HeadlessHost>(
                        HeadlessConfig{open_directory_drive(dir.string()), {}, (dir / "dump").string()}),
                    {&rec}, headless_start_us, first_shown_pause);
  pc_start(&host, PcConfig{});
  player_main();
  reset_system();
}

// Plays SCRIPT in a folder of its own under the temporary directory; the folder holds the dumps
// until the returned ShowDir goes.
std::unique_ptr<ShowDir> play(const std::string& script, Recorder& rec, int first_shown_pause = 1) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  auto show = std::make_unique<ShowDir>(fs::temp_directory_path() /
                                        ("observed-" + std::to_string(getpid()) + "-" + test->name()));
  play_in(*show, script, rec, first_shown_pause);
  return show;
}

const char* const two_pauses =
    "OA 0,5,10,30,5,1,14,1,15\n"
    "LAC 1,first\n"
    "P 2\n"
    "LAC 3,second\n"
    "P 3\n";

TEST(ObservedHost, EachPauseIsSeenWithTheHostsDumpAndTimeRunsOn) {
  Recorder rec;
  const auto dir = play(two_pauses, rec);
  std::vector<const Event*> pauses;
  for (const Event& e : rec.events)
    if (e.kind == 'p') pauses.push_back(&e);
  ASSERT_EQ(pauses.size(), 2u);
  for (int n = 1; n <= 2; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.bin", n);
    EXPECT_EQ(pauses[n - 1]->number, n);
    EXPECT_EQ(pauses[n - 1]->page, read_all(*dir / "dump" / name)) << "pause " << n;
  }
  // "P 2" lasts between one and two seconds of the virtual clock.
  const uint64_t between = pauses[1]->show_us - pauses[0]->show_us;
  EXPECT_GE(between, 1000000u);
  EXPECT_LE(between, 2000000u);
  // Frames come in time order, each one differs from the one before, and the last frame before
  // each pause is that pause's screen.
  const Page* last = nullptr;
  uint64_t t = 0;
  for (const Event& e : rec.events) {
    EXPECT_GE(e.show_us, t);
    t = e.show_us;
    if (e.kind == 'f') {
      if (last) {
        EXPECT_NE(*last, e.page);
      }
      last = &e.page;
    } else {
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(*last, e.page) << "pause " << e.number;
    }
  }
}

TEST(ObservedHost, TheExplodingAnimationIsSeenFrameByFrameMillisecondsApart) {
  Recorder rec;
  play("OA 800,3,10,40,12,1,14,1,15\nP 1\n", rec);
  std::vector<uint64_t> frames;
  for (const Event& e : rec.events)
    if (e.kind == 'f') frames.push_back(e.show_us);
  // Twelve rows grow in six steps: more than three frames before the pause, a few ms apart.
  ASSERT_GT(frames.size(), 3u);
  for (size_t i = 2; i < frames.size(); ++i) {
    EXPECT_GT(frames[i] - frames[i - 1], 1000u) << "frame " << i;
    EXPECT_LT(frames[i] - frames[i - 1], 100000u) << "frame " << i;
  }
}

TEST(ObservedHost, NothingIsSeenBeforeTheFirstShownPauseAndItsTimeCountsFromThere) {
  Recorder rec;
  const auto dir = play(two_pauses, rec, 2);
  ASSERT_FALSE(rec.events.empty());
  EXPECT_EQ(rec.events.front().kind, 'f');
  EXPECT_EQ(rec.events.front().show_us, 0u);
  EXPECT_EQ(rec.events.front().page, read_all(*dir / "dump" / "0002.bin"));
  for (const Event& e : rec.events)
    if (e.kind == 'p') {
      EXPECT_EQ(e.number, 2);
      EXPECT_EQ(e.show_us, 0u);
    }
}
}  // namespace
