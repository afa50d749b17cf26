// The cast encoder side by side with the encoder it replaced, which styled all 2000 cells at every
// event: the same recorded screens of a show fed to each, in turns, their CPU time per show taken
// and the medians compared, and the two casts checked to be the very same bytes.
//
// The screens are recorded once per show, headless in a child process (the program ends by
// exiting), by an observer that writes every frame, pause and end to a file; the encoders then
// replay that file in this process. Shows: the demo on CGA (every character a frame) and on EGA,
// and tests/golden/shows/open_kinds (an exploding window, every step a frame).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/outputs/cast_output.h"
#include "host/outputs/observed_host.h"
#include "host/system/directory_drive.h"
#include "host/tables/cp437.h"
#include "host/tables/terminal_style.h"
#include "platform/machine.h"
#include "player/player.h"

namespace {
// One thing an output is told.
struct Told {
  enum Kind : uint8_t { frame, pause, end } kind;
  int number;  // the pause's number, or the status
  uint64_t show_us;
  uint8_t page[4000];
  uint8_t mode;
  uint8_t cursor[2];
};

class Recorder : public ScreenObserver {
 public:
  explicit Recorder(FILE* f) : f_(f) {}
  void frame(uint64_t t, const VideoView& v) override { put(Told::frame, 0, t, v); }
  void pause_begins(int n, uint64_t t, const VideoView& v) override { put(Told::pause, n, t, v); }
  void finished(int status, uint64_t t, const VideoView& v) override {
    put(Told::end, status, t, v);
    std::fclose(f_);
  }

 private:
  void put(Told::Kind kind, int number, uint64_t t, const VideoView& v) {
    Told told{kind, number, t, {}, uint8_t(v.mode), {uint8_t(v.cursor_col()), uint8_t(v.cursor_row())}};
    std::memcpy(told.page, v.page0.data(), std::min(v.page0.size(), sizeof told.page));
    std::fwrite(&told, sizeof told, 1, f_);
  }
  FILE* f_;
};

// What DIR's show tells its outputs on DISPLAY, played headless in a child.
std::vector<Told> record_show(const std::string& dir, Display display) {
  const std::string path = std::filesystem::temp_directory_path() / "winshow-cast-bench.told";
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) _exit(3);
    static Recorder recorder(f);
    HeadlessConfig config;
    config.drive = open_directory_drive(dir);
    static ObservedHost host(std::make_unique<HeadlessHost>(config), {&recorder}, headless_start_us);
    PcConfig pc;
    pc.display = display;
    pc_start(&host, pc);
    player_main();
    end_program(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  std::vector<Told> told;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    Told t;
    while (std::fread(&t, sizeof t, 1, f) == 1) told.push_back(t);
    std::fclose(f);
  }
  return told;
}

// The encoder as it was: every cell of every event styled again and compared with what the
// terminal shows; otherwise the same as CastOutput.
class RestyleAllCast : public ShowRecording {
 public:
  RestyleAllCast(std::string path, long long timestamp) : path_(std::move(path)), timestamp_(timestamp) {}
  bool open(std::string&) override {
    file_ = std::fopen(path_.c_str(), "wb");
    std::fprintf(file_,
                 "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": %lld, "
                 "\"env\": {\"TERM\": \"xterm-256color\"}}\n",
                 timestamp_);
    return file_ != nullptr;
  }

 protected:
  void show(uint64_t show_us, const ScreenState& s) override {
    text_.clear();
    const bool first = !cursor_known_;
    if (first) text_ += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    if (first) pen_known_ = false;
    int at_row = -1, at_col = -1;
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        const int i = row * 80 + col;
        const uint8_t code = s.page[2 * i], attr = s.page[2 * i + 1];
        const CellStyle st = cell_style(s.mode, attr, s.blink_on, ColourDepth::c256);
        Shown cell{cp437_glyph(code).unicode, short(st.fg), short(st.bg), st.underline};
        if (cell == shown_[size_t(i)]) continue;
        shown_[size_t(i)] = cell;
        if (at_row != row || at_col != col) {
          bool fill = at_row == row && col - at_col <= 3 && pen_known_;
          for (int k = at_col; fill && k < col; ++k) fill = same_style(shown_[size_t(row * 80 + k)]);
          for (int k = at_col; fill && k < col; ++k) append_utf8(text_, shown_[size_t(row * 80 + k)].ch);
          if (!fill) put_move(row, col);
        }
        if (!same_style(cell)) put_pen(cell);
        append_utf8(text_, cell.ch);
        at_row = row;
        at_col = col + 1;
        if (at_col == 80) at_row = -1;
      }
    }
    const bool drew = !text_.empty();
    if (drew || first || !(s.cursor == cursor_)) {
      if (s.cursor.shown) {
        if (drew || first || !(s.cursor == cursor_) || !cursor_.shown) put_move(s.cursor.row, s.cursor.col);
        if (first || !cursor_.shown) text_ += "\x1b[?25h";
      } else if (!first && cursor_.shown) {
        text_ += "\x1b[?25l";
      }
    }
    cursor_ = s.cursor;
    cursor_known_ = true;
    if (text_.empty()) return;
    line_.clear();
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "[%llu.%06llu, \"o\", \"",
                  static_cast<unsigned long long>(show_us / 1000000),
                  static_cast<unsigned long long>(show_us % 1000000));
    line_ += stamp;
    json_escape(text_, line_);
    line_ += "\"]\n";
    std::fwrite(line_.data(), 1, line_.size(), file_);
  }
  void pause(int, uint64_t) override { std::fflush(file_); }
  void end(int, uint64_t) override {
    std::fclose(file_);
    file_ = nullptr;
  }

 private:
  struct Shown {
    char32_t ch = 0;
    short fg = -1, bg = -1;
    bool underline = false;
    bool operator==(const Shown&) const = default;
  };
  bool same_style(const Shown& c) const {
    return pen_known_ && pen_.fg == c.fg && pen_.bg == c.bg && pen_.underline == c.underline;
  }
  void put_move(int row, int col) { text_ += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H"; }
  void put_pen(const Shown& cell) {
    std::string sgr;
    const auto part = [&](const std::string& p) { sgr += (sgr.empty() ? "" : ";") + p; };
    if (!pen_known_) part(cell.underline ? "0;4" : "0");
    else if (cell.underline != pen_.underline) part(cell.underline ? "4" : "24");
    if (!pen_known_ || cell.fg != pen_.fg) part("38;5;" + std::to_string(cell.fg));
    if (!pen_known_ || cell.bg != pen_.bg) part("48;5;" + std::to_string(cell.bg));
    text_ += "\x1b[" + sgr + "m";
    pen_ = cell;
    pen_known_ = true;
  }
  std::string path_;
  long long timestamp_;
  FILE* file_ = nullptr;
  std::array<Shown, 2000> shown_{};
  CursorSpot cursor_;
  bool cursor_known_ = false;
  Shown pen_;
  bool pen_known_ = false;
  std::string text_, line_;
};

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU time of replaying TOLD into OUTPUT (opened here).
double replay(const std::vector<Told>& told, ShowOutput& output) {
  std::string error;
  const double start = cpu_seconds();
  if (!output.open(error)) return -1;
  for (const Told& t : told) {
    const VideoView v{std::span<const uint8_t>(t.page, sizeof t.page), t.mode, t.cursor};
    if (t.kind == Told::frame) output.frame(t.show_us, v);
    else if (t.kind == Told::pause) output.pause_begins(t.number, t.show_us, v);
    else output.finished(t.number, t.show_us, v);
  }
  return cpu_seconds() - start;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration replays the show into both encoders, in turns; the counters are the medians of
// their CPU times and the ratio of ours to the old one (goal: at most 0.5).
void cast_side_by_side(benchmark::State& state, const std::string& dir, Display display) {
  const std::vector<Told> told = record_show(dir, display);
  if (told.empty()) {
    state.SkipWithError("the show could not be recorded");
    return;
  }
  const std::string tmp = std::filesystem::temp_directory_path();
  std::vector<double> ours, old;
  bool same = true;
  for (auto _ : state) {
    const bool ours_first = ours.size() % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == ours_first) {
        CastOutput cast(tmp + "/winshow-cast-bench-ours.cast", 1);
        ours.push_back(replay(told, cast));
      } else {
        RestyleAllCast cast(tmp + "/winshow-cast-bench-old.cast", 1);
        old.push_back(replay(told, cast));
      }
    }
    same = same && read_text(tmp + "/winshow-cast-bench-ours.cast") == read_text(tmp + "/winshow-cast-bench-old.cast");
  }
  if (!same) state.SkipWithError("the two casts differ");
  state.counters["screens"] = double(told.size());
  state.counters["ours_ms"] = 1000 * median(ours);
  state.counters["restyle_all_ms"] = 1000 * median(old);
  state.counters["ours_per_restyle_all"] = median(ours) / median(old);
}

void BM_CastDemoCga(benchmark::State& state) { cast_side_by_side(state, WINSHOW_DEMO_DIR, Display::cga); }
void BM_CastDemoEga(benchmark::State& state) { cast_side_by_side(state, WINSHOW_DEMO_DIR, Display::ega); }
void BM_CastExplodingWindow(benchmark::State& state) {
  cast_side_by_side(state, WINSHOW_GOLDEN_DIR "/open_kinds", Display::ega);
}
BENCHMARK(BM_CastDemoCga)->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CastDemoEga)->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CastExplodingWindow)->Iterations(11)->Unit(benchmark::kMillisecond);
}  // namespace
