// Medians and ranges, number formatting and the benchmark CSV reader of the perf report.
#include "perf_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Turns benchmark measurements into the text of a report. parse_benchmark_csv reduces CSV text to
// single repetitions with times in nanoseconds, spread_of reduces a set of values to a Spread, and
// format_spread and format_ratio write Spreads out through format_number. Nothing is kept between
// calls. An empty set travels as a Spread whose runs is 0, which both formatters turn into a dash.
Spread spread_of(std::vector<double> values) {
  Spread s;
  s.runs = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // Relies on the sort: 2, 4, 8, 10 gives (4 + 8) / 2 = 6, while five values take element 2 as it
  // is.
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.min = values.front();
  s.max = values.back();
  return s;
}

std::string format_number(double value) {
  char buf[64];
  const double a = std::fabs(value);
  // The limits sit where rounding would add a digit: 99.95 with one decimal would print as 100.0.
  // Zero is caught here too, because its logarithm is not finite.
  if (a == 0 || a >= 99.95)
    std::snprintf(buf, sizeof buf, "%.0f", value);
  else if (a >= 9.995)
    std::snprintf(buf, sizeof buf, "%.1f", value);
  else if (a >= 0.9995)
    std::snprintf(buf, sizeof buf, "%.2f", value);
  else {
    // Three significant digits below one: as many decimals as the leading zeros need.
    const int decimals = 2 - int(std::floor(std::log10(a)));
    // For 0.00521 the logarithm is about -2.28 and its floor -3, so 5 decimals are printed.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  }
  return buf;
}

std::string format_spread(const Spread& s, std::string_view unit) {
  if (s.runs == 0) return "—";
  std::string u = unit.empty() ? "" : " " + std::string(unit);
  std::string out = format_number(s.median) + u;
  if (s.runs > 1) out += " (" + format_number(s.min) + "–" + format_number(s.max) + ")";
  return out;
}

std::string format_ratio(const Spread& a, const Spread& b) {
  if (a.runs == 0 || b.runs == 0 || b.median == 0) return "—";
  return format_number(a.median / b.median) + "×";
}

namespace {
// The fields of one CSV line; quoted fields may hold commas, and "" stands for a quote.
std::vector<std::string> csv_fields(std::string_view line) {
  // Starting with one empty field keeps back() valid, and lets n separating commas give n + 1
  // fields, empty ones included.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Must be tested before the closing quote, or a doubled quote would end the quoted part.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c != '\r') {
      // A carriage return outside quotes is dropped, so CRLF input leaves none in the last field.
      fields.back() += c;
    }
  }
  return fields;
}

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

double in_ns(double value, std::string_view unit) {
  if (unit == "us") return value * 1e3;
  if (unit == "ms") return value * 1e6;
  if (unit == "s") return value * 1e9;
  return value;
}
}  // namespace

std::vector<BenchmarkRun> parse_benchmark_csv(std::string_view csv) {
  std::vector<BenchmarkRun> runs;
  std::vector<std::string> header;
  int name_at = -1, real_at = -1, cpu_at = -1, unit_at = -1, error_at = -1;
  size_t start = 0;
  while (start < csv.size()) {
    size_t end = csv.find('\n', start);
    // A last line without a newline still counts; start then passes the end and stops the loop.
    if (end == std::string_view::npos) end = csv.size();
    const std::string_view line = csv.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    std::vector<std::string> f = csv_fields(line);
    if (header.empty()) {
      // Anything before the header line (there should be nothing) is not ours to read.
      if (f.empty() || f[0] != "name") continue;
      header = f;
      for (int i = 0; i < int(f.size()); ++i) {
        if (f[i] == "name") name_at = i;
        if (f[i] == "real_time") real_at = i;
        if (f[i] == "cpu_time") cpu_at = i;
        if (f[i] == "time_unit") unit_at = i;
        if (f[i] == "error_occurred") error_at = i;
      }
      continue;
    }
    const int need = std::max({name_at, real_at, cpu_at, unit_at});
    // A row must reach the furthest required column before it is indexed below.
    if (name_at < 0 || real_at < 0 || cpu_at < 0 || unit_at < 0 || int(f.size()) <= need) continue;
    const std::string& name = f[name_at];
    if (ends_with(name, "_mean") || ends_with(name, "_median") || ends_with(name, "_stddev") ||
        ends_with(name, "_cv"))
      continue;
    // The error column is optional, so it has its own bounds check and is not part of need.
    if (error_at >= 0 && error_at < int(f.size()) && f[error_at] == "true") continue;
    BenchmarkRun r;
    r.name = name;
    r.real_time_ns = in_ns(std::strtod(f[real_at].c_str(), nullptr), f[unit_at]);
    r.cpu_time_ns = in_ns(std::strtod(f[cpu_at].c_str(), nullptr), f[unit_at]);
    runs.push_back(r);
  }
  return runs;
}
