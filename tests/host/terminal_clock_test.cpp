// The terminal host's clock: real time, moved ahead by waits for what comes soon, never by more
// than pc_max_lead_us, and never behind the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/terminal/terminal_host.h"

namespace {
constexpr uint64_t day = 86400000000ull;

// How far the PC's reading A is ahead of the real time of day B (negative: behind), across
// midnight too.
int64_t lead_of(uint64_t a, uint64_t b) {
  int64_t d = int64_t(a) - int64_t(b);
  if (d > int64_t(day / 2)) d -= int64_t(day);
  if (d < -int64_t(day / 2)) d += int64_t(day);
  return d;
}

uint64_t after(uint64_t tod, uint64_t us) { return (tod + us) % day; }
}  // namespace

TEST(TerminalClock, WaitsMoveThePcsClockToTheirDeadlineButNeverFarAheadOfTheRealOne) {
  // The screen stays as it was at power-on: the host never starts a session.
  TerminalHost host{TerminalConfig{}};
  const std::vector<uint8_t> page(4000, 0);
  const uint8_t cursor[2] = {0, 0};
  host.powered_on(VideoView{page, 3, cursor});
  struct Case {
    const char* what;
    uint64_t ahead_us, holds_us;
  } cases[] = {
      {"the next line's retrace", 40, 19},
      {"a retrace at every word, one after the other", 64, 44},
      {"a wait within the lead", 2000, 15000},
      {"the next frame's vertical retrace", 16000, 1000},
      {"a short status far off: the host rests until the lead is small again", 100000, 19},
      {"a vertical retrace far off: the host leads through it too", 30000, 1019},
      {"a new second far off: the host rests until it has come", 150000, 1000000},
  };
  for (const Case& c : cases) {
    // Each case from a clock that does not lead: the lead of the one before has run out.
    std::this_thread::sleep_for(std::chrono::microseconds(pc_max_lead_us + 1000));
    for (int round = 0; round < 30; ++round) {
      // The PC's loop: read, and while the deadline has not come, say so and read again.
      uint64_t read = host.time_passes();
      const uint64_t deadline = after(read, c.ahead_us);
      int looks = 0;
      while (lead_of(read, deadline) < 0) {
        ASSERT_LT(++looks, 100000) << c.what << ": the deadline never came";
        host.wait(polled_wait(deadline, c.holds_us, 1));
        const uint64_t real_before = local_time_of_day_us(nullptr);
        read = host.time_passes();
        const uint64_t real_after = local_time_of_day_us(nullptr);
        EXPECT_GE(lead_of(read, real_before), 0) << c.what << ": not behind the real clock";
        EXPECT_LE(lead_of(read, real_after), int64_t(pc_max_lead_us)) << c.what;
      }
      const uint64_t real = local_time_of_day_us(nullptr);
      if (c.ahead_us > pc_max_lead_us) {
        // Far off: the real clock came close to it first, or past it for what stands long.
        EXPECT_GE(lead_of(real, deadline),
                  c.holds_us >= 2 * pc_late_ok_us ? 0 : -int64_t(pc_max_lead_us))
            << c.what;
        EXPECT_LT(looks, 50) << c.what << ": the PC polled instead of the host resting";
      } else {
        EXPECT_EQ(looks, 1) << c.what << ": the clock moves to a near deadline at once";
      }
      if (c.ahead_us > 10000) break;  // the long ones once
    }
  }
}

// Before the first shown pause nothing is seen, so the PC's waits end at once, however far off
// their deadline, its clock moved on to it; the real clock hardly moves meanwhile.
TEST(TerminalClock, BeforeTheFirstShownPauseWaitsEndAtOnceWithTheClockMovedOn) {
  TerminalHost host{TerminalConfig{.first_shown_pause = 2}};
  const uint64_t real_start = local_time_of_day_us(nullptr);
  uint64_t read = host.time_passes();
  uint64_t moved = 0;
  for (int round = 0; round < 20; ++round) {
    const uint64_t deadline = after(read, 500000);  // half a second each
    host.wait(polled_wait(deadline, 1000, 1));
    read = host.time_passes();
    EXPECT_GE(lead_of(read, deadline), 0) << "round " << round << ": the deadline came at once";
    moved += 500000;
  }
  const uint64_t real = local_time_of_day_us(nullptr);
  EXPECT_LT(lead_of(real, real_start), 2000000) << "ten seconds of waits took no real time";
  EXPECT_GE(lead_of(read, real), int64_t(moved) - 2000000) << "the clock stays that far ahead";
}

// Readings in a row (a delay loop) are rested through rather than made: each stands for
// terminal_reading_ns, so a count of them takes that time on the PC's clock and, but for the
// lead, on the real one; with a time to end by, those before it are counted off.
TEST(TerminalClock, ReadingsInARowAreRestedThroughForTheTimeTheyStandFor) {
  TerminalHost host{TerminalConfig{}};
  const std::vector<uint8_t> page(4000, 0);
  const uint8_t cursor[2] = {0, 0};
  host.powered_on(VideoView{page, 3, cursor});
  timespec cpu0{}, cpu1{};
  for (const uint64_t count : {uint64_t(5000), uint64_t(60000), uint64_t(120000)}) {
    const uint64_t span_us = count * terminal_reading_ns / 1000;
    const uint64_t pc_before = host.time_passes();
    const uint64_t real_before = local_time_of_day_us(nullptr);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    EXPECT_EQ(host.wait(counted_wait(count)), count);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    const uint64_t pc_after = host.time_passes();
    const uint64_t real_after = local_time_of_day_us(nullptr);
    EXPECT_GE(lead_of(pc_after, pc_before), int64_t(span_us)) << count;
    EXPECT_GE(lead_of(real_after, real_before), int64_t(span_us) - int64_t(pc_max_lead_us)) << count;
    const double cpu_us = double(cpu1.tv_sec - cpu0.tv_sec) * 1e6 + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e3;
    EXPECT_LT(cpu_us, double(span_us) / 2) << count << ": the host rested, it did not spin";
  }
  // Until a time of day: those that come before it, and the PC's clock at it afterwards.
  const uint64_t start = host.time_passes();
  const uint64_t until = after(start, 80000);
  const uint64_t counted = host.wait(counted_wait(UINT32_MAX, until));
  EXPECT_GT(counted, 60000u);
  EXPECT_LE(counted, 80000u);
  EXPECT_GE(lead_of(host.time_passes(), until), 0);
}
