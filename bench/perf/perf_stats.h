// The arithmetic of the perf report: the median and range of a set of runs, numbers written
// the way the report's table shows them, and the CSV that Google Benchmark prints.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The middle and the extremes of a set of measurements.
struct Spread {
  size_t runs = 0;  // 0: nothing was measured; the other fields are then 0
  double median = 0, min = 0, max = 0;
};

// The median (the mean of the two middle values for an even count), minimum and maximum.
Spread spread_of(std::vector<double> values);

// VALUE with three significant digits ("0.213", "21.3", "213"); "1234" for four-digit values.
std::string format_number(double value);

// "median UNIT (min–max)", or "median UNIT" for a single run; "—" when nothing was measured.
std::string format_spread(const Spread& s, std::string_view unit);

// "12.3×" for a / b of two medians; "—" when either is missing or b is 0.
std::string format_ratio(const Spread& a, const Spread& b);

// One timed repetition of one benchmark from Google Benchmark's CSV output.
struct BenchmarkRun {
  std::string name;  // "BM_ActivateBottom/8"
  double real_time_ns = 0;
  double cpu_time_ns = 0;
};

// The repetitions in CSV text from --benchmark_format=csv: the aggregate rows
// (_mean, _median, _stddev, _cv) and rows with an error are left out.
std::vector<BenchmarkRun> parse_benchmark_csv(std::string_view csv);
