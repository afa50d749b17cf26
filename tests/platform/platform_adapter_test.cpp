// The colour adapter's status register on CGA timing, the mode-control register and the
// interrupt flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/text_page.h"
#include "platform/adapter.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "support/test_pc.h"

namespace {
// CGA timing: a 14.31818 MHz dot clock, 912 dots a line (15.7 kHz), 262 lines a frame
// (59.9 Hz), 200 drawn lines, vertical sync on lines 224 to 239.
constexpr double line_ns = 912 / 14.31818e6 * 1e9;  // 63.695 µs
constexpr double frame_ns = 262 * line_ns;          // 16.688 ms

// The start of a frame after T: the rise of bit 3 is the start of line 224, and the next frame
// begins 38 lines later.
uint64_t frame_start_after(uint64_t t) {
  bool prev = status_at(t) & status_vertical_retrace;
  for (uint64_t u = t + 10;; u += 10) {
    bool now = status_at(u) & status_vertical_retrace;
    if (now && !prev) return u + uint64_t(38 * line_ns);
    prev = now;
  }
}

struct Edges {
  std::vector<uint64_t> rises, falls;
};

// Rising and falling edges of MASK over [FROM, TO), sampled every STEP ns.
Edges edges(uint8_t mask, uint64_t from, uint64_t to, uint64_t step) {
  Edges e;
  bool prev = status_at(from) & mask;
  for (uint64_t t = from + step; t < to; t += step) {
    bool now = status_at(t) & mask;
    if (now && !prev) e.rises.push_back(t);
    if (!now && prev) e.falls.push_back(t);
    prev = now;
  }
  return e;
}
}  // namespace

TEST(PlatformAdapter, StatusBitsAtKnownPlacesOfTheFrame) {
  struct Case {
    int line;
    double into_line_ns;
    uint8_t want;
    const char* where;
  } cases[] = {
      {0, 1000, 0x00, "start of the first drawn line"},
      {100, 20000, 0x00, "middle of a drawn line"},
      {100, 55000, 0x01, "horizontal retrace after a drawn line"},
      {199, 20000, 0x00, "last drawn line"},
      {199, 55000, 0x01, "horizontal retrace after the last drawn line"},
      {205, 20000, 0x01, "vertical blanking before sync"},
      {224, 20000, 0x09, "first line of vertical retrace"},
      {231, 1000, 0x09, "vertical retrace"},
      {239, 60000, 0x09, "last line of vertical retrace"},
      {245, 20000, 0x01, "vertical blanking after sync"},
      {261, 20000, 0x01, "last line of the frame"},
  };
  // The same places in a frame just after midnight and in one around noon.
  for (uint64_t start : {frame_start_after(0), frame_start_after(43200500000000ull)}) {
    for (const Case& c : cases)
      EXPECT_EQ(status_at(start + uint64_t(c.line * line_ns + c.into_line_ns)), c.want)
          << c.where << " (line " << c.line << ", frame at " << start << " ns)";
  }
}

TEST(PlatformAdapter, BitThreeMarksOneVerticalRetraceAFrameAtSixtyHertz) {
  // Three frames, sampled every 0.5 µs.
  Edges v = edges(status_vertical_retrace, 0, uint64_t(3 * frame_ns), 500);
  ASSERT_EQ(v.rises.size(), 3u);
  ASSERT_EQ(v.falls.size(), 3u);
  for (size_t i = 1; i < v.rises.size(); ++i) {
    double period = double(v.rises[i] - v.rises[i - 1]);
    EXPECT_NEAR(1e9 / period, 59.92, 0.1) << "frame rate from rise " << i;
  }
  for (size_t i = 0; i < v.rises.size(); ++i) {
    ASSERT_LT(v.rises[i], v.falls[i]);
    EXPECT_NEAR(double(v.falls[i] - v.rises[i]), 16 * line_ns, 1000) << "sync " << i;
  }
  // Bit 3 never without bit 0.
  for (uint64_t t = 0; t < uint64_t(frame_ns); t += 777) {
    uint8_t s = status_at(t);
    if (s & status_vertical_retrace) {
      EXPECT_TRUE(s & status_retrace) << "t=" << t;
    }
    EXPECT_EQ(s & ~(status_retrace | status_vertical_retrace), 0) << "t=" << t;
  }
}

TEST(PlatformAdapter, BitZeroPulsesOnceALineAtFifteenKilohertz) {
  // One whole frame from its start, sampled every 0.1 µs.
  const uint64_t start = frame_start_after(0);
  Edges h = edges(status_retrace, start + 1000, start + uint64_t(frame_ns) - 100, 100);
  // One horizontal retrace after each of the 200 drawn lines; the one after line 199 runs on
  // into the vertical blanking, which lasts to the end of the frame.
  ASSERT_EQ(h.rises.size(), 200u);
  ASSERT_EQ(h.falls.size(), 199u);
  for (size_t i = 1; i < h.rises.size(); ++i)
    ASSERT_NEAR(double(h.rises[i] - h.rises[i - 1]), line_ns, 200) << "line " << i;
  EXPECT_NEAR(1e9 / ((h.rises.back() - h.rises.front()) / 199.0), 15700, 10);
  for (size_t i = 0; i < h.falls.size(); ++i) {
    double pulse = double(h.falls[i] - h.rises[i]);
    EXPECT_GT(pulse, 5000) << "line " << i;   // a retrace of some microseconds
    EXPECT_LT(pulse, 30000) << "line " << i;  // well under half a line
  }
  EXPECT_GT(h.falls.back(), h.rises.back() - uint64_t(line_ns));
  EXPECT_TRUE(status_at(start + uint64_t(frame_ns) - 200) & status_retrace);
  EXPECT_FALSE(status_at(start + 200) & status_retrace);
}

TEST(PlatformAdapter, ReadingTheStatusLetsTimePassOnTheVirtualClock) {
  TestPc pc;
  uint64_t before = pc.host().now_us();
  uint8_t s = read_status();
  EXPECT_EQ(pc.host().now_us(), before + 10);
  EXPECT_EQ(s, status_at(pc.host().now_us() * 1000));
  // Polling for the vertical retrace finds it within one frame of reads.
  int reads = 0;
  while (!(read_status() & status_vertical_retrace) && reads < 2000) ++reads;
  EXPECT_LT(reads, 2000);
  EXPECT_TRUE(status_at(pc.host().now_us() * 1000) & status_vertical_retrace);
}

TEST(PlatformAdapter, ModeControlAndInterruptFlagAreTracked) {
  TestPc pc;
  EXPECT_EQ(mode_control_writes(), 0);
  write_mode_control(0x29);
  write_mode_control(0x21);
  EXPECT_EQ(mode_control(), 0x21);
  EXPECT_EQ(mode_control_writes(), 2);

  EXPECT_TRUE(interrupts_enabled());
  disable_interrupts();
  EXPECT_FALSE(interrupts_enabled());
  enable_interrupts();
  EXPECT_TRUE(interrupts_enabled());
  disable_interrupts();
  InterruptCounts c = interrupt_counts();
  EXPECT_EQ(c.disables, 2);
  EXPECT_EQ(c.enables, 1);
}

TEST(PlatformAdapter, PowerOnClearsTheRegistersAndCounts) {
  {
    TestPc pc;
    write_mode_control(0x29);
    disable_interrupts();
  }
  TestPc pc;
  EXPECT_EQ(mode_control(), 0);
  EXPECT_EQ(mode_control_writes(), 0);
  EXPECT_TRUE(interrupts_enabled());
  EXPECT_EQ(interrupt_counts().disables, 0);
  EXPECT_EQ(interrupt_counts().enables, 0);
}

// The next time a status is met, worked out in one step, against walking the beam from edge to
// edge (the status changes only where a line starts or its drawn part ends).
TEST(PlatformAdapter, TheNextStatusIsFoundAsWalkingTheBeamFindsIt) {
  constexpr uint64_t line = 63695, drawn = 44700, frame = line * 262;
  const auto accepts = [](uint8_t accepted, uint8_t status) {
    const uint8_t as_set = status == 0 ? when_drawing
                           : status == status_retrace ? when_horizontal_retrace
                                                      : when_vertical_retrace;
    EXPECT_TRUE(status == 0 || status == status_retrace ||
                status == (status_retrace | status_vertical_retrace))
        << int(status);
    return (accepted & as_set) != 0;
  };
  const auto walk = [&](uint64_t ns, uint8_t accepted) {
    for (int edges = 0; edges < 600; ++edges) {
      if (accepts(accepted, status_at(ns))) return ns;
      const uint64_t in_line = ns % line;
      ns += in_line < drawn ? drawn - in_line : line - in_line;
    }
    return ns;
  };
  // Every set of statuses a wait can accept; the empty one is never met, and gives a frame later.
  const uint8_t waits[] = {1, 2, 3, 4, 5, 6, 7};
  uint64_t ns = 43200500000000ull;  // noon and a half second, as the headless clock starts
  for (int i = 0; i < 3000; ++i) {
    ns += 1 + (uint64_t(i) * 2654435761u) % (frame / 7);  // times all over the frame
    for (size_t w = 0; w < std::size(waits); ++w)
      ASSERT_EQ(next_status_at(ns, waits[w]), walk(ns, waits[w])) << "at " << ns << ", wait " << w;
    ASSERT_EQ(next_status_at(ns, 0), ns + frame) << "at " << ns;
  }
}
