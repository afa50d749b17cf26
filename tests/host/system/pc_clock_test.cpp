// The PC's clock on a real one that the test sets: the lead that near deadlines give it, up to its
// limit; the rests for far ones; deadlines that came or lie across midnight; waits nobody sees.
#include "host/system/pc_clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
constexpr uint64_t day = 86400000000ull;

// The real clock of the exact tests: the time since the epoch, set by the test. The epoch began
// at midnight, so the time of day is the time modulo a day.
uint64_t fake_epoch_us = 0;
uint64_t fake_source(uint64_t* epoch_us) {
  if (epoch_us) *epoch_us = fake_epoch_us;
  return fake_epoch_us % day;
}

// A clock on the fake source, its real time set to the time of day TOD of the second day.
PcClock clock_at(uint64_t tod) {
  fake_epoch_us = day + tod;
  return PcClock(fake_source);
}
}  // namespace

TEST(PcClock, ANearDeadlineIsReachedAtOnceAndTheLeadAddsUpToItsLimit) {
  PcClock clock = clock_at(1000000);
  EXPECT_EQ(clock.read(), 1000000u);
  // Three retraces 6 ms apart: the PC's clock moves to each at once, the real one stands still.
  for (uint64_t step = 1; step <= 3; ++step) {
    EXPECT_EQ(clock.plan(polled_wait(1000000 + step * 6000, 19, 1)), RestFor::nothing) << step;
    EXPECT_EQ(clock.read(), 1000000 + step * 6000) << step;
  }
  // The fourth would lead by 24 ms, more than the 20 allowed: the lead is 20 ms, and a rest
  // lasts until the real clock is within 4 ms of it.
  EXPECT_EQ(clock.plan(polled_wait(1024000, 19, 1)), RestFor::lead);
  EXPECT_EQ(clock.read(), 1000000 + pc_max_lead_us);
  EXPECT_EQ(clock.rest_left(polled_wait(1024000, 19, 1), RestFor::lead), 16000u);
  fake_epoch_us += 4000;
  EXPECT_EQ(clock.rest_left(polled_wait(1024000, 19, 1), RestFor::lead), 12000u);
  EXPECT_EQ(clock.read(), 1020000u) << "the PC's clock stands while the real one catches up";
  fake_epoch_us += 12000;
  EXPECT_EQ(clock.rest_left(polled_wait(1024000, 19, 1), RestFor::lead), 0u) << "caught up";
  fake_epoch_us += 30000;
  EXPECT_EQ(clock.read(), 1046000u) << "once the lead has run out, the PC reads the real time";
}

TEST(PcClock, AFarDeadlineThatHoldsIsRestedForUntilJustAfterIt) {
  PcClock clock = clock_at(5000000);
  const Wait second = polled_wait(6000000, 1000000);
  EXPECT_EQ(clock.plan(second), RestFor::deadline);
  EXPECT_EQ(clock.read(), 5000000u) << "no lead for a wait rested on";
  EXPECT_EQ(clock.rest_left(second, RestFor::deadline), 1002000u) << "a little after it";
  fake_epoch_us += 999999;
  EXPECT_EQ(clock.rest_left(second, RestFor::deadline), 2001u);
  fake_epoch_us += 1;
  EXPECT_EQ(clock.rest_left(second, RestFor::deadline), 0u) << "it has come";
}

TEST(PcClock, DeadlinesThatCameOrLieOverMidnightAndWaitsForAKey) {
  struct Case {
    const char* what;
    uint64_t now, until;
    RestFor rest;
    uint64_t read_after;  // the PC's reading after the plan
  } cases[] = {
      {"the deadline is now", 7000000, 7000000, RestFor::nothing, 7000000},
      {"it passed a moment ago", 7000000, 6999000, RestFor::nothing, 7000000},
      {"5 ms after midnight, from 5 ms before it", day - 5000, 5000, RestFor::nothing, 5000},
      {"the coming midnight", day - 5000, day, RestFor::nothing, 0},
      {"half a day behind lies in the next day", day / 2 + 7000000, 7000000, RestFor::deadline,
       day / 2 + 7000000},
  };
  for (const Case& c : cases) {
    PcClock clock = clock_at(c.now);
    EXPECT_EQ(clock.plan(polled_wait(c.until, 1000000)), c.rest) << c.what;
    EXPECT_EQ(clock.read(), c.read_after) << c.what;
  }
  PcClock clock = clock_at(100);
  EXPECT_EQ(clock.plan(polled_wait()), RestFor::key);
  EXPECT_EQ(clock.rest_left(polled_wait(), RestFor::key), no_deadline) << "a key ends it, or a signal";
  EXPECT_EQ(time_until(10, day - 10), 20u);
  // The real clock passed midnight during a rest for a deadline before it, or for the coming
  // midnight: it has come (once, a rest here lasted a day, until a key).
  EXPECT_EQ(time_until(day - 10, 10), 0u);
  EXPECT_EQ(time_until(day, 3), 0u);
  EXPECT_EQ(time_until(day + 9, 5), 4u);
}

TEST(PcClock, AWaitNobodySeesMovesTheClockOnForGood) {
  PcClock clock = clock_at(1000000);
  clock.move_on_to(1500000);
  EXPECT_EQ(clock.read(), 1500000u);
  fake_epoch_us += 10;
  EXPECT_EQ(clock.read(), 1500010u) << "it runs on with the real clock, that far ahead";
  PcClock late = clock_at(day - 1000);
  late.move_on_to(day + 100);  // the coming midnight and a little
  EXPECT_EQ(late.read(), 100u);
}

TEST(PcClock, AFarVerticalRetraceIsLedThroughSoThatALateWakeUpStillFindsIt) {
  // A vertical retrace (a millisecond long) 24 ms ahead, past what the lead can reach at once:
  // the clock leads through it rather than resting until just after it, which a wake-up a
  // millisecond late would miss, and the rest ends with 4 ms of lead left.
  const Wait vertical = polled_wait(1024000, 1019, 1);
  PcClock clock = clock_at(1000000);
  EXPECT_EQ(clock.plan(vertical), RestFor::lead);
  EXPECT_EQ(clock.read(), 1000000 + pc_max_lead_us);
  EXPECT_EQ(clock.rest_left(vertical, RestFor::lead), 16000u);
  fake_epoch_us += 16000;
  EXPECT_EQ(clock.rest_left(vertical, RestFor::lead), 0u) << "4 ms of lead left";
  EXPECT_EQ(clock.plan(vertical), RestFor::nothing) << "the lead now takes the PC to the retrace";
  EXPECT_EQ(clock.read(), 1024000u);
  // What holds long (a second) is rested for, until 2 ms after it.
  const Wait second = polled_wait(3000000, 1000000);
  EXPECT_EQ(clock.plan(second), RestFor::deadline);
  EXPECT_EQ(clock.rest_left(second, RestFor::deadline), 3000000u - 1016000u + 2000u);
  // Wake-ups that come late: until the retrace begins the PC's clock reaches it at its start,
  // and later, within it, the PC finds it under way. Only a wake-up after its end misses it.
  struct Case {
    const char* what;
    uint64_t late_us;
    uint64_t read_after;  // the PC's reading once the plan says the wait is over
  } cases[] = {
      {"on time", 0, 1024000},
      {"late by less than the lead left", 3900, 1024000},
      {"late past the lead left, before the retrace", 7900, 1024000},
      {"late into the retrace", 8500, 1024500},
  };
  for (const Case& c : cases) {
    PcClock late = clock_at(1000000);
    ASSERT_EQ(late.plan(vertical), RestFor::lead) << c.what;
    fake_epoch_us += 16000 + c.late_us;
    EXPECT_EQ(late.rest_left(vertical, RestFor::lead), 0u) << c.what;
    EXPECT_EQ(late.plan(vertical), RestFor::nothing) << c.what;
    EXPECT_EQ(late.read(), c.read_after) << c.what;
    EXPECT_LT(late.read() - 1024000, 1019u) << c.what << ": the PC reads the retrace";
  }
  // What holds just under twice a late wake-up is led through, what holds that long rested for.
  EXPECT_EQ(clock_at(1000000).plan(polled_wait(1050000, 2 * pc_late_ok_us - 1)), RestFor::lead);
  EXPECT_EQ(clock_at(1000000).plan(polled_wait(1050000, 2 * pc_late_ok_us)), RestFor::deadline);
}

TEST(PcClock, TheReadingsOfACountedWaitEndAndAreCountedOff) {
  constexpr uint64_t ns = 1000;  // a reading stands for a microsecond
  struct Case {
    const char* what;
    uint64_t count, before, start, end, now, counted;
  };
  const Case cases[] = {
      {"no readings", 0, no_deadline, 5000000, no_deadline, 5000000, 0},
      {"their span", 3000, no_deadline, 5000000, 5003000, 5003000, 3000},
      {"a late wake-up counts no more than there are", 3000, no_deadline, 5000000, 5003000, 5009000, 3000},
      {"a rest cut short counts what fits", 3000, no_deadline, 5000000, 5003000, 5001500, 1500},
      {"the tick first: all but the reading that finds it", 100000, 5055000, 5000000, 5055000, 5055400, 54999},
      {"the span first, the tick later", 2000, 5055000, 5000000, 5002000, 5002000, 2000},
      {"no end in time: nothing counted off", UINT64_MAX, no_deadline, 5000000, no_deadline, 5000000, 0},
      {"across midnight", 3000, no_deadline, day - 1000, 2000, 2000, 3000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readings_end(c.count, c.before, c.start, ns), c.end) << c.what;
    if (c.end != no_deadline) {
      EXPECT_EQ(readings_counted(c.count, c.before, c.start, c.now, ns), c.counted) << c.what;
    }
  }
}
