// A headless PC whose host lets a test watch the system: it can record page 0 every time the PC
// lets time pass (tick reads, status reads), and at the end of the program it reports the cursor
// and whether the screen is blank on standard error, where a death test can match it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video_bios.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"

// One screen seen while time passed, and how many moments of time passed while it was shown.
struct SeenScreen {
  Page page;
  long moments = 0;
};

class ProbeHost : public HeadlessHost {
 public:
  ProbeHost() : HeadlessHost(HeadlessConfig{}) {}

  bool recording = false;
  std::vector<SeenScreen> seen;

  uint64_t time_passes() override {
    const VideoView& view = HeadlessHost::view();
    if (recording) {
      if (seen.empty() || std::memcmp(seen.back().page.data(), view.page0.data(), 4000) != 0)
        seen.push_back(SeenScreen{Page(view.page0.begin(), view.page0.end()), 0});
      ++seen.back().moments;
    }
    return HeadlessHost::time_passes();
  }

  [[noreturn]] void finish(int status) override {
    const VideoView& view = HeadlessHost::view();
    bool blank = true;
    for (int i = 0; i < 2000; ++i)
      if (view.page0[2 * i] != ' ' || view.page0[2 * i + 1] != 0x07) blank = false;
    std::fflush(stdout);
    std::fprintf(stderr, "cursor %d %d%s\n", view.cursor_row(), view.cursor_col(),
                 blank ? " blank" : "");
    std::fflush(stderr);
    HeadlessHost::finish(status);
  }
};

class ProbePc {
 public:
  explicit ProbePc(Display display = Display::ega, uint16_t dos_paragraphs = 32768,
                   const Page& screen = {}) {
    reset_system();
    PcConfig config;
    config.display = display;
    config.dos_paragraphs = dos_paragraphs;
    config.initial_page0 = screen;
    pc_start(&host_, config);
  }
  ~ProbePc() { reset_system(); }
  ProbePc(const ProbePc&) = delete;
  ProbePc& operator=(const ProbePc&) = delete;

  ProbeHost& host() { return host_; }
  Page page0() const {
    const uint8_t* p = far_bytes(far_mem(bios_video_segment(), 0), 4000);
    return Page(p, p + 4000);
  }

 private:
  ProbeHost host_;
};

// A screen in which every cell differs from its neighbours, so a misplaced copy shows.
inline Page pattern_page() {
  Page p(4000);
  for (int i = 0; i < 2000; ++i) {
    p[2 * i] = uint8_t('A' + (i % 53) % 26 + ((i % 53) >= 26 ? 32 : 0));
    p[2 * i + 1] = uint8_t(0x10 + i % 97);
  }
  return p;
}

// A PC on display D that starts from the pattern screen.
inline TestPcOptions with_pattern(Display d = Display::ega) {
  TestPcOptions o;
  o.display = d;
  o.screen = pattern_page();
  return o;
}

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
