// The arithmetic and the output scanning of the perf report: medians and ranges, the numbers in
// the table, the benchmark CSV, and what counts as visible text and as a frame.
#include <gtest/gtest.h>

#include <string>

#include "perf_stats.h"
#include "pty_output.h"

namespace {
// Checks the report's arithmetic and its terminal scanner on small hand-made inputs. The PerfStats
// tests compare spreads, formatted numbers and parsed CSV rows with expected values. The
// PerfOutput tests feed byte strings to OutputScan, through has_visible_text where only yes or no
// matters, and with chosen times where the division into frames matters. Each test builds its own
// data and scanners, so none depends on another having run.
TEST(PerfStats, MedianAndRange) {
  struct Case {
    std::vector<double> values;
    size_t runs;
    double median, min, max;
  } cases[] = {
      {{5, 1, 9, 3, 7}, 5, 5, 1, 9},  // odd count, unsorted
      {{4, 10, 2, 8}, 4, 6, 2, 10},   // even count: the mean of the two middle values
      {{3.5}, 1, 3.5, 3.5, 3.5},
      {{2, 2, 1}, 3, 2, 1, 2},  // repeated values
      {{}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Spread s = spread_of(c.values);
    EXPECT_EQ(s.runs, c.runs);
    EXPECT_DOUBLE_EQ(s.median, c.median) << "runs " << c.runs;
    EXPECT_DOUBLE_EQ(s.min, c.min);
    EXPECT_DOUBLE_EQ(s.max, c.max);
  }
}

TEST(PerfStats, NumbersSpreadsAndRatios) {
  // The values cover each precision step. 12345.6 keeps all its integer digits, and -1.5 shows
  // that the step is chosen by magnitude, since 1.5 falls in the two-decimal range.
  const std::pair<double, const char*> numbers[] = {
      {0, "0"},        {0.2134, "0.213"}, {0.00521, "0.00521"}, {2.134, "2.13"},
      {21.34, "21.3"}, {213.4, "213"},    {12345.6, "12346"},   {-1.5, "-1.50"},
  };
  for (auto [value, text] : numbers) EXPECT_EQ(format_number(value), text) << value;

  EXPECT_EQ(format_spread(spread_of({30, 10, 20}), "ms"), "20.0 ms (10.0–30.0)");
  EXPECT_EQ(format_spread(spread_of({4.2}), "s"), "4.20 s");
  EXPECT_EQ(format_spread(spread_of({}), "s"), "—");
  // The quotient is about 10, above the 9.995 limit, so it gets one decimal and not two.
  EXPECT_EQ(format_ratio(spread_of({21}), spread_of({2.1})), "10.0×");
  // A measured zero as divisor and, on the next line, a set with no runs reach the dash by
  // different conditions.
  EXPECT_EQ(format_ratio(spread_of({21}), spread_of({0})), "—");
  EXPECT_EQ(format_ratio(spread_of({}), spread_of({1})), "—");
}

TEST(PerfStats, BenchmarkCsvKeepsTheRepetitionsOnly) {
  // Mixes rows to keep with rows to drop: four aggregates and one error row go, while a
  // microsecond row and a name with a comma and doubled quotes stay.
  const std::string csv =
      "name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,"
      "error_occurred,error_message\n"
      "\"BM_ActivateBottom/8\",100,2500.5,2400,ns,1e9,,,,\n"
      "\"BM_ActivateBottom/8\",100,2600,2500,ns,1e9,,,,\n"
      "\"BM_ActivateBottom/8_mean\",2,2550,2450,ns,1e9,,,,\n"
      "\"BM_ActivateBottom/8_median\",2,2550,2450,ns,1e9,,,,\n"
      "\"BM_ActivateBottom/8_stddev\",2,70,70,ns,,,,,\n"
      "\"BM_ActivateBottom/8_cv\",2,0.03,0.03,ns,,,,,\n"
      "\"BM_Slow\",10,1.5,1.25,us,,,,,\n"
      "\"BM_Odd, \"\"quoted\"\"\",10,3,3,ms,,,,,\n"
      "\"BM_Refused\",0,0,0,ns,,,,true,\"activation refused\"\n";
  const std::vector<BenchmarkRun> runs = parse_benchmark_csv(csv);
  // Stops the test on a wrong count, because the lines below index up to runs[3].
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].name, "BM_ActivateBottom/8");
  EXPECT_DOUBLE_EQ(runs[0].real_time_ns, 2500.5);
  EXPECT_DOUBLE_EQ(runs[0].cpu_time_ns, 2400);
  EXPECT_DOUBLE_EQ(runs[1].real_time_ns, 2600);
  EXPECT_EQ(runs[2].name, "BM_Slow");
  EXPECT_DOUBLE_EQ(runs[2].real_time_ns, 1500);
  EXPECT_DOUBLE_EQ(runs[2].cpu_time_ns, 1250);
  EXPECT_EQ(runs[3].name, "BM_Odd, \"quoted\"");
  EXPECT_DOUBLE_EQ(runs[3].real_time_ns, 3e6);
  // No line has "name" as its first field, so no header is found and each line is skipped.
  EXPECT_TRUE(parse_benchmark_csv("no header here\n1,2,3\n").empty());
}

bool has_visible_text(const std::string& bytes) {
  OutputScan scan;
  // The time 0.5 is arbitrary but not negative, so it can be told from the -1 that means no text
  // yet.
  scan.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0.5);
  return scan.first_text_s() >= 0;
}

// Several invisible cases contain printable letters, such as the window title, and pass only if
// the scanner follows the sequence to its end. The cancelled sequence ends at 0x18, so the space
// after it is read as ordinary output.
TEST(PerfOutput, VisibleTextIsInkOutsideControlSequences) {
  const struct {
    const char* what;
    std::string bytes;
    bool visible;
  } cases[] = {
      {"terminal set-up",
       "\x1b[?1049h\x1b[22;0;0t\x1b[1;25r\x1b(B\x1b[m\x1b[4l\x1b[?7h\x1b[H\x1b[2J", false},
      {"colours and spaces", "\x1b[38;5;21m\x1b[48;5;4m   \r\n\t ", false},
      {"a window title", "\x1b]0;Setup window\x07", false},
      {"a title ended by ST", "\x1b]2;title\x1b\\  ", false},
      {"a DCS string", "\x1bPq#0;2;0;0;0#1~~\x1b\\", false},
      {"no-break space", "\xc2\xa0\xe3\x80\x80", false},
      {"C1 control in UTF-8", "\xc2\x85", false},
      {"charset designation then a space", "\x1b(0 ", false},
      {"cancelled sequence", "\x1b[12\x18 ", false},
      {"a letter", "\x1b[m x", true},
      {"line drawing by charset", "\x1b(0q\x1b(B", true},
      {"a shade in UTF-8", "\xe2\x96\x92", true},
      {"a four-byte character", "\xf0\x9f\x98\x80", true},
      {"text after a sequence", "\x1b[1;1H\x1b[K\x1b[0mA", true},
  };
  for (const auto& c : cases) EXPECT_EQ(has_visible_text(c.bytes), c.visible) << c.what;
}

TEST(PerfOutput, FirstTextAndFramesFollowTheTimeline) {
  // With a 2 ms gap the reads at 10.5 ms and 11 ms share a frame, while the 4.5 ms before them
  // starts a new one.
  OutputScan scan(0.002);
  auto feed = [&](const std::string& s, double t) {
    scan.feed(reinterpret_cast<const uint8_t*>(s.data()), s.size(), t);
  };
  feed("\x1b[?1049h\x1b[H\x1b[2J", 0.006);  // set-up only, a frame of its own
  feed("\x1b[44m  \xe2\x96", 0.0105);       // a shade cut in two between reads...
  EXPECT_LT(scan.first_text_s(), 0);
  EXPECT_EQ(scan.first_text_frame(), -1);
  feed("\x92", 0.0110);  // ...is visible when it is whole, in the same frame
  EXPECT_DOUBLE_EQ(scan.first_text_s(), 0.0110);
  feed("\x1b[5;5Hhello", 0.030);  // a new frame after a gap
  // An empty read must not move the last time either: counted from 31 ms, the next byte would be
  // only 1.5 ms later and would join the frame of 30 ms.
  feed("", 0.031);                // nothing read: no frame
  feed("!", 0.0325);              // more than 2 ms after the last byte
  EXPECT_DOUBLE_EQ(scan.first_text_s(), 0.0110);
  EXPECT_EQ(scan.first_text_frame(), 1);
  // The set-up is 8 + 3 + 4 = 15 bytes; the cut shade adds its last byte to the 9 already in its
  // frame; the cursor move and "hello" make 6 + 5 = 11.
  const std::vector<size_t> frames = {15, 9 + 1, 11, 1};
  EXPECT_EQ(scan.frames(), frames);
  EXPECT_EQ(scan.bytes(), size_t(15 + 9 + 1 + 11 + 1));
}
}  // namespace
