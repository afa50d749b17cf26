// The headless clock's skips against a clock that only steps: whatever the PC does, at noon or
// just before midnight, it ends at the same virtual time with the same screen and sees the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "player/pause.h"
#include "screen/retrace_copy.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/clear.h"
#include "window/open_close.h"

namespace {
constexpr uint64_t day = 86400000000ull;

// The headless host without its skips: every reading moves the clock one step, and nothing is
// counted off. What the PC reads from it is what the skipping clock must give as well.
class SteppingHost : public HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  uint64_t wait(const Wait&) override { return 0; }
};

// A host that counts the readings it answers one by one.
template <class Base>
class Counting : public Base {
 public:
  using Base::Base;
  uint64_t time_passes() override {
    ++answered;
    return Base::time_passes();
  }
  long answered = 0;
};

// What a run leaves that the PC or anyone watching could tell apart, and the work it took.
struct Outcome {
  uint64_t end_us = 0;
  std::vector<uint8_t> page;
  std::vector<uint32_t> seen;  // what the scenario read along the way
  long answered = 0;           // readings the host answered one by one
};

template <class Host>
Outcome run(const std::function<std::vector<uint32_t>()>& scenario, Display display,
            uint64_t start_us) {
  BasicTestPc<Counting<Host>> pc({.display = display, .screen = pattern_page(),
                                  .host = HeadlessConfig{.start_us = start_us}});
  pc.host().answered = 0;
  Outcome o;
  o.seen = scenario();
  o.end_us = pc.host().now_us();
  o.page = pc.page0();
  o.answered = pc.host().answered;
  return o;
}

std::vector<uint32_t> copy_in_step(uint8_t mode) {
  std::vector<uint8_t> page = pattern_page();
  for (uint8_t& b : page) b = uint8_t(b ^ 0x5A);
  blit_mode = mode;
  retrace_copy(far_buf(page.data(), page.size()), far_mem(0xB800, 0), uint16_t(page.size()));
  return {};
}
}  // namespace

TEST(HeadlessClock, SkipsEndWhereSteppingEndsAndSeeTheSame) {
  struct Scenario {
    const char* what;
    Display display;
    std::function<std::vector<uint32_t>()> run;
  } scenarios[] = {
      {"a copy of page 0 word by word in step with the retrace", Display::cga,
       [] { return copy_in_step(1); }},
      {"a copy of page 0 in the next vertical retrace", Display::cga, [] { return copy_in_step(8); }},
      {"an exploding window: calibration and pauses", Display::ega,
       [] {
         Window* w = wn_create(800, 3, 10, 40, 12, 0x1F, 0x1E, 0, 0);
         return std::vector<uint32_t>{w ? 1u : 0u, explode_calibration};
       }},
      {"an exploding window on the CGA", Display::cga,
       [] {
         Window* w = wn_create(800, 5, 5, 20, 6, 0x4F, 0x4E, 0, 0);
         return std::vector<uint32_t>{w ? 1u : 0u, explode_calibration};
       }},
      {"a pause of three seconds", Display::ega,
       [] { return std::vector<uint32_t>{uint32_t(wait_seconds(3))}; }},
  };
  const uint64_t starts[] = {headless_start_us, day - 1500, day - 20000, day - 700000,
                             day - 1010};
  for (const Scenario& s : scenarios) {
    for (uint64_t start : starts) {
      SCOPED_TRACE(std::string(s.what) + ", starting " + std::to_string(day - start) +
                   " us before midnight");
      const Outcome stepped = run<SteppingHost>(s.run, s.display, start);
      const Outcome skipped = run<HeadlessHost>(s.run, s.display, start);
      EXPECT_EQ(skipped.end_us, stepped.end_us);
      EXPECT_EQ(skipped.seen, stepped.seen);
      EXPECT_TRUE(same_screen(stepped.page, skipped.page));
      // The point of the skips: most readings are never made one by one.
      EXPECT_LT(skipped.answered * 2, stepped.answered);
    }
  }
}
