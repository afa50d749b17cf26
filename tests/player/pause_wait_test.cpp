// The pause: wait_seconds on the virtual clock, the keys that end it, and "P" lines.
//
// The headless clock starts at 12:00:00.500000 and moves on 10 µs at every key check and every
// clock reading; one round of wait_seconds is one of each, 20 µs. With last starting at 0, a
// wait that begins in second 0 sees no change at its first reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "player/pause.h"
#include "player/player.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"

namespace {
constexpr uint64_t second = 1000000;
constexpr uint64_t noon = 12ull * 3600 * second;

// Lets time pass on the host's clock until it reads AT (a multiple of 10 µs after now).
void advance_to(TestPc& pc, uint64_t at) {
  while (pc.host().now_us() < at) pc.host().time_passes();
  ASSERT_EQ(pc.host().now_us(), at);
}

struct Timed {
  int result;
  uint64_t start, end;
};

Timed timed_wait(TestPc& pc, int count) {
  Timed t;
  t.start = pc.host().now_us();
  t.result = wait_seconds(count);
  t.end = pc.host().now_us();
  return t;
}
}  // namespace

TEST(PauseWait, CountsChangesOfTheSecondsFromTheStartOfTheShow) {
  // Each case on a fresh clock, beginning at 12:00:00.500000 (second 0).
  struct Case {
    int count;
    uint64_t end;  // the virtual time when the wait ends
  } cases[] = {
      {-32768, noon + second / 2 + 20},  // one key check and one clock reading
      {-1, noon + second / 2 + 20},
      {0, noon + second / 2 + 20},
      {1, noon + 1 * second},  // second 0 is no change: the wait runs to 12:00:01
      {2, noon + 2 * second},
      {3, noon + 3 * second},
      {5, noon + 5 * second},
  };
  for (const Case& c : cases) {
    TestPc pc;
    Timed t = timed_wait(pc, c.count);
    EXPECT_EQ(t.start, noon + second / 2);
    EXPECT_EQ(t.result, 0) << "count " << c.count;
    EXPECT_EQ(t.end, c.end) << "count " << c.count;
  }
}

TEST(PauseWait, CountsChangesFromOtherMomentsOfTheMinute) {
  struct Case {
    uint64_t start;
    int count;
    uint64_t end;
    const char* why;
  } cases[] = {
      // In second 1 the first reading is already a change.
      {noon + 1 * second, 1, noon + 1 * second + 20, "first reading counts"},
      {noon + 1 * second, 2, noon + 2 * second, "one more change"},
      {noon + 1 * second, 3, noon + 3 * second, "two more changes"},
      {noon + 1300000, 2, noon + 2 * second, "0.7 s for a count of 2"},
      {noon + 1300000, 3, noon + 3 * second, "1.7 s for a count of 3"},
      {noon + 1999960, 2, noon + 2 * second, "the change comes at the next reading"},
      {noon + 1999980, 2, noon + 3 * second, "the first reading is already in second 2"},
      // Second 59: the first reading changes from 0 to 59, and then 0 is a change again.
      {noon + 59500000, 2, noon + 60 * second, "59 then 0"},
      {noon + 59500000, 3, noon + 61 * second, "59, 0, then 1"},
      // Begun in second 0 of the next minute: one change later than elsewhere.
      {noon + 60 * second, 1, noon + 61 * second, "second 0 again"},
      {noon + 60 * second, 2, noon + 62 * second, "second 0 again, count 2"},
      {noon + 60 * second, 0, noon + 60 * second + 20, "count 0 in second 0"},
  };
  for (const Case& c : cases) {
    TestPc pc;
    advance_to(pc, c.start);
    Timed t = timed_wait(pc, c.count);
    EXPECT_EQ(t.result, 0) << c.why;
    EXPECT_EQ(t.end, c.end) << c.why << ": ended " << (int64_t(t.end) - int64_t(c.end))
                            << " µs off";
  }
}

TEST(PauseWait, AWaitingKeyEndsTheWaitAtOnceAsASignedCharacterCode) {
  struct Case {
    uint16_t key;
    int want;
    const char* name;
  } cases[] = {
      {0x1E61, 97, "a"},        {0x1C0D, 13, "Enter"},    {0x011B, 27, "Esc"},
      {0x3920, 32, "Space"},    {0x0E08, 8, "Backspace"}, {0x3B00, 0, "F1"},
      {0x4400, 0, "F10"},       {0x4800, 0, "Up"},        {0x4BE0, -32, "grey Left (E0h)"},
      {0x0080, -128, "80h"},    {0x00FF, -1, "FFh"},      {0x007F, 127, "7Fh"},
      {0x00E9, -23, "E9h"},
  };
  for (const Case& c : cases) {
    for (int count : {5, 1, 0, -4}) {
      TestPc pc;
      pc.host().type_key(c.key);
      pc.host().type_key(0x1F73);  // a second key stays for later
      Timed t = timed_wait(pc, count);
      EXPECT_EQ(t.result, c.want) << c.name << ", count " << count;
      // Only the key check let time pass: the clock was not read.
      EXPECT_EQ(t.end - t.start, 10u) << c.name << ", count " << count;
      // The key was taken; the next one is still there.
      ASSERT_EQ(keys_buffered(), 1) << c.name;
      EXPECT_EQ(read_key(), 0x1F73) << c.name;
    }
  }
}

TEST(PauseLine, TheCountComesFromColumnTwo) {
  struct Case {
    const char* line;
    uint64_t end;
  } cases[] = {
      {"P 1\n", noon + 1 * second},
      {"p 2\n", noon + 2 * second},
      {"P2\n", noon + second / 2 + 20},   // column 2 is the line feed: no number
      {"P12\n", noon + 2 * second},       // column 1 is not examined
      {"PQ3\n", noon + 3 * second},
      {"P  \t2 seconds\n", noon + 2 * second},
      {"P 1,9\n", noon + 1 * second},
      {"P -2\n", noon + second / 2 + 20},
      // Without a number the pause waits as "P 0" does.
      {"P\n", noon + second / 2 + 20},
      {"P", noon + second / 2 + 20},
      {"P x\n", noon + second / 2 + 20},
      {"P ,5\n", noon + second / 2 + 20},
      {"P - 5\n", noon + second / 2 + 20},
  };
  for (const Case& c : cases) {
    TestPc pc;
    run_line(c.line);
    EXPECT_EQ(pc.host().now_us(), c.end) << '"' << c.line << '"';
  }
}

TEST(PauseLine, AKeyOtherThanEscapeEndsThePauseAndIsTaken) {
  for (uint16_t key : {uint16_t(0x1E61), uint16_t(0x3B00), uint16_t(0x1C0D), uint16_t(0x00FF)}) {
    TestPc pc;
    pc.host().type_key(key);
    run_line("P 30\n");
    EXPECT_EQ(pc.host().now_us(), noon + second / 2 + 10) << std::hex << key;
    EXPECT_EQ(keys_buffered(), 0);
    // The show goes on: the next pause waits its time, in rounds of 20 µs from .500010.
    run_line("P 1\n");
    EXPECT_EQ(pc.host().now_us(), noon + 1 * second + 10);
  }
}

TEST(PauseLine, KeysForAPauseGoInWhenItBegins) {
  TestPc pc({.host = {.keys = {{2, {0x1E61}}}}});
  run_line("P 1\n");  // pause 1: no keys
  EXPECT_EQ(pc.host().now_us(), noon + 1 * second);
  run_line("P 9\n");  // pause 2: ended by its key
  EXPECT_EQ(pc.host().now_us(), noon + 1 * second + 10);
  EXPECT_EQ(keys_buffered(), 0);
}

TEST(PauseLineDeathTest, EscapeEndsTheShowWithStatusZero) {
  struct Case {
    const char* line;
    const char* why;
  } cases[] = {{"P 5\n", "waiting"}, {"P 0\n", "count 0"}, {"P -1\n", "negative"},
               {"P\n", "no number"}, {"p 3\n", "lower case"}};
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          TestPc pc;
          pc.host().type_key(0x011B);  // pressed before the pause began
          run_line(c.line);
          std::exit(99);
        },
        ::testing::ExitedWithCode(0), "")
        << c.why;
  }
  // Escape given for the pause, behind another key: the first key ends this pause, and the
  // Escape ends the next one when it begins.
  auto escape_behind_a = [] {
    TestPc pc({.host = {.keys = {{1, {0x1E61, 0x011B}}}}});
    run_line("P 5\n");
    if (keys_buffered() != 1) std::exit(98);  // the Escape waits
    run_line("P 5\n");
    std::exit(99);
  };
  EXPECT_EXIT(escape_behind_a(), ::testing::ExitedWithCode(0), "");
}
