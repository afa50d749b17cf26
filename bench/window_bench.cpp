// How fast windows are restacked, moved and opened, against memcpy.
//
// An activation of the bottom window among N copies the screen into a snapshot and back
// (2 x 4000 bytes) and, per lifted window, its rectangle four times: snapshot to swap block and
// save buffer to snapshot when lifted, snapshot to save buffer and swap block to snapshot when
// dropped. The memcpy benchmark copies that many bytes in one go, as the best case to compare to.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/text_page.h"
#include "platform/machine.h"
#include "window/activate.h"
#include "window/open_close.h"
#include "window/window.h"

namespace {
constexpr int win_width = 20, win_height = 8;
constexpr int rect_bytes = (win_width + 2) * (win_height + 2) * 2;

// A headless PC on an EGA with N overlapping framed windows open.
struct Pc {
  HeadlessHost host{HeadlessConfig{}};
  std::vector<Window*> windows;
  explicit Pc(int n) {
    PcConfig config;
    config.display = Display::ega;
    pc_start(&host, config);
    for (int i = 0; i < n; ++i)
      windows.push_back(wn_create(0, i % 15, (i * 2) % 56, win_width, win_height, 0x1F + i, 0x4E, 0, 0));
  }
  ~Pc() {
    while (top_window) wn_close(top_window);
  }
};

Window* bottom_window() {
  Window* w = top_window;
  while (w->below) w = w->below;
  return w;
}

int64_t activation_bytes(int n) { return 2 * text_page::page_bytes + int64_t(n) * 4 * rect_bytes; }

void BM_ActivateBottom(benchmark::State& state) {
  const int n = int(state.range(0));
  Pc pc(n);
  for (auto _ : state) {
    // The bottom window each time: every window is lifted and dropped.
    if (!wn_activate(bottom_window())) state.SkipWithError("activation refused");
  }
  state.SetBytesProcessed(state.iterations() * activation_bytes(n));
}
BENCHMARK(BM_ActivateBottom)->Arg(2)->Arg(8)->Arg(26);

void BM_MemcpyOfAnActivation(benchmark::State& state) {
  const size_t bytes = size_t(activation_bytes(int(state.range(0))));
  std::vector<uint8_t> src(bytes, 0x5A), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyOfAnActivation)->Arg(2)->Arg(8)->Arg(26);

void BM_MoveTopWindow(benchmark::State& state) {
  Pc pc(8);
  Window* w = top_window;
  int i = 0;
  for (auto _ : state) {
    // Snapshot in and out, and the window's rectangle four times.
    if (!wn_move(w, 2 + (i & 1) * 10, 30)) state.SkipWithError("move refused");
    ++i;
  }
  state.SetBytesProcessed(state.iterations() * activation_bytes(1));
}
BENCHMARK(BM_MoveTopWindow);

void BM_OpenCloseShadowed(benchmark::State& state) {
  Pc pc(8);
  for (auto _ : state) {
    Window* w = wn_create(500, 5, 20, win_width, win_height, 0x2F, 0x2E, 0, 0);
    if (!w) state.SkipWithError("open refused");
    wn_close(w);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenCloseShadowed);
}  // namespace
