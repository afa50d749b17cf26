// How long the demo takes to play headless, alone and with all three outputs (cast, GIF, PNGs)
// watching it, and the sizes of what they write.
//
// Each run plays examples/demo in a child process (the program ends by exiting, as winshow
// does) behind the host with observers that winshow uses, each output timed as it is told. The demo's configuration program waits a second of
// real time, so what the outputs cost shows in the child's CPU time (child_cpu_ms, the demo's
// program included), and the time spent inside each output's calls is cast_ms, gif_ms and
// png_ms (last run).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/outputs/cast_output.h"
#include "host/outputs/gif_output.h"
#include "host/outputs/observed_host.h"
#include "host/outputs/png_output.h"
#include "platform/machine.h"
#include "player/player.h"

namespace {
std::string out_dir() {
  static std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "winshow-bench-outputs").string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Passes the show on to one output and counts the time spent in it.
class Timed : public ScreenObserver {
 public:
  Timed(ShowOutput& output, std::chrono::steady_clock::duration& spent)
      : output_(output), spent_(spent) {}
  void frame(uint64_t t, const VideoView& v) override {
    timed([&] { output_.frame(t, v); });
  }
  void pause_begins(int n, uint64_t t, const VideoView& v) override {
    timed([&] { output_.pause_begins(n, t, v); });
  }
  void finished(int status, uint64_t t, const VideoView& v) override {
    timed([&] { output_.finished(status, t, v); });
  }

 private:
  template <typename Call>
  void timed(Call call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    spent_ += std::chrono::steady_clock::now() - start;
  }
  ShowOutput& output_;
  std::chrono::steady_clock::duration& spent_;
};

// Told last at the end: the time spent in each output goes to the parent through a file.
class SpentReport : public ScreenObserver {
 public:
  explicit SpentReport(const std::vector<std::chrono::steady_clock::duration>& spent)
      : spent_(spent) {}
  void frame(uint64_t, const VideoView&) override {}
  void pause_begins(int, uint64_t, const VideoView&) override {}
  void finished(int, uint64_t, const VideoView&) override {
    if (FILE* f = std::fopen((out_dir() + "/encode_us").c_str(), "w")) {
      for (auto d : spent_)
        std::fprintf(f, "%lld ", static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(d).count()));
      std::fclose(f);
    }
  }

 private:
  const std::vector<std::chrono::steady_clock::duration>& spent_;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Plays the demo in a child, with the three outputs when WITH_OUTPUTS; adds the child's CPU
// time (the demo's own configuration program waits a second in real time) to CPU_S.
bool play_demo(bool with_outputs, double& cpu_s) {
  const pid_t pid = fork();
  if (pid == 0) {
    static PcFont font;
    std::string error;
    std::vector<std::unique_ptr<ShowOutput>> outputs;
    if (with_outputs) {
      if (!load_pc_font(pc_font_path(), font, error)) _exit(3);
      outputs.push_back(std::make_unique<CastOutput>(out_dir() + "/demo.cast"));
      outputs.push_back(std::make_unique<GifOutput>(out_dir() + "/demo.gif", font));
      outputs.push_back(std::make_unique<PngOutput>(out_dir() + "/png", font));
      for (auto& o : outputs)
        if (!o->open(error)) _exit(4);
    }
    static std::vector<std::chrono::steady_clock::duration> spent(outputs.size());
    static std::vector<std::unique_ptr<Timed>> timed;
    std::vector<ScreenObserver*> observers;
    for (size_t i = 0; i < outputs.size(); ++i) {
      timed.push_back(std::make_unique<Timed>(*outputs[i], spent[i]));
      observers.push_back(timed.back().get());
    }
    static SpentReport report(spent);
    observers.push_back(&report);
    static std::vector<std::unique_ptr<ShowOutput>> kept = std::move(outputs);
    HeadlessConfig config;
    config.drive = open_directory_drive(WINSHOW_DEMO_DIR);
    ObservedHost host(std::make_unique<HeadlessHost>(config), observers, headless_start_us);
    pc_start(&host, PcConfig{});
    player_main();
    end_program(0);
  }
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  cpu_s += double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DemoHeadless(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state)
    if (!play_demo(false, cpu)) state.SkipWithError("the demo did not end well");
  state.counters["child_cpu_ms"] = 1000 * cpu / double(state.iterations());
}
BENCHMARK(BM_DemoHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DemoToCastGifAndPngs(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state)
    if (!play_demo(true, cpu)) state.SkipWithError("the demo did not end well");
  state.counters["child_cpu_ms"] = 1000 * cpu / double(state.iterations());
  std::istringstream spent(read_text(out_dir() + "/encode_us"));
  for (const char* name : {"cast_ms", "gif_ms", "png_ms"}) {
    double us = 0;
    spent >> us;
    state.counters[name] = us / 1000;
  }
  std::error_code ec;
  state.counters["cast_bytes"] = double(std::filesystem::file_size(out_dir() + "/demo.cast", ec));
  state.counters["gif_bytes"] = double(std::filesystem::file_size(out_dir() + "/demo.gif", ec));
  double png = 0;
  for (const auto& e : std::filesystem::directory_iterator(out_dir() + "/png", ec))
    png += double(e.file_size());
  state.counters["png_bytes"] = png;
}
BENCHMARK(BM_DemoToCastGifAndPngs)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
