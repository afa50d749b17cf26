// A headless host that lets a test watch the system: it can record page 0 every time the PC lets
// time pass (tick reads, status reads), and at the end of the program it reports the cursor and
// whether the screen is blank on standard error, where a death test can match it. ProbePc is the
// test PC (support/test_pc.h) driven by it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/text_page.h"
#include "platform/machine.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"

// One screen seen while time passed, and how many moments of time passed while it was shown.
struct SeenScreen {
  Page page;
  long moments = 0;
};

class ProbeHost : public HeadlessHost {
 public:
  explicit ProbeHost(HeadlessConfig config) : HeadlessHost(std::move(config)) {}

  bool recording = false;
  std::vector<SeenScreen> seen;

  uint64_t time_passes() override {
    note_moments(1);
    return HeadlessHost::time_passes();
  }

  // Readings the clock counts off at once are moments on the screen shown, as ones made one by one.
  uint64_t wait(const Wait& wait) override {
    const uint64_t n = HeadlessHost::wait(wait);
    note_moments(long(n));
    return n;
  }

  [[noreturn]] void finish(int status) override {
    const VideoView& view = HeadlessHost::view();
    bool blank = true;
    for (int i = 0; i < text_page::cells; ++i)
      if (view.page0[2 * i] != ' ' || view.page0[2 * i + 1] != 0x07) blank = false;
    std::fflush(stdout);
    std::fprintf(stderr, "cursor %d %d%s\n", view.cursor_row(), view.cursor_col(),
                 blank ? " blank" : "");
    std::fflush(stderr);
    HeadlessHost::finish(status);
  }

 private:
  // N moments of time pass on the screen shown now.
  void note_moments(long n) {
    if (!recording || n == 0) return;
    const VideoView& view = HeadlessHost::view();
    if (seen.empty() ||
        std::memcmp(seen.back().page.data(), view.page0.data(), text_page::page_bytes) != 0)
      seen.push_back(SeenScreen{Page(view.page0.begin(), view.page0.end()), 0});
    seen.back().moments += n;
  }
};

// The test PC with a ProbeHost.
using ProbePc = BasicTestPc<ProbeHost>;

// Runs STATEMENT in a child that must end with status 1 after printing
// "NAME called with a bad handle!!\n" on standard output, on a screen blanked in attribute 07h
// with the cursor at the top-left corner. Use it with a ProbePc (its host reports the screen).
#define EXPECT_BAD_HANDLE(statement, name)                                             \
  EXPECT_EXIT(                                                                         \
      {                                                                                \
        std::fflush(stdout);                                                           \
        dup2(STDERR_FILENO, STDOUT_FILENO);                                            \
        statement;                                                                     \
      },                                                                               \
      ::testing::ExitedWithCode(1), "^" name " called with a bad handle!!\ncursor 0 0 blank\n$")
