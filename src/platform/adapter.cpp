// CGA status timing, the mode-control register and the interrupt flag.
#include "platform/adapter.h"

#include "platform/core.h"

namespace {
constexpr uint64_t line_ns = 63695;         // 15.70 kHz horizontal frequency
constexpr uint64_t display_ns = 44700;      // the drawn part of a line; the rest is retrace
constexpr uint64_t lines_per_frame = 262;   // 59.92 Hz frames
constexpr uint64_t visible_lines = 200;
constexpr uint64_t vsync_first = 224, vsync_last = 239;

struct AdapterState {
  uint8_t mode_control = 0;
  int mode_control_writes = 0;
  bool interrupts_on = true;
  InterruptCounts counts;
};
AdapterState adapter;
}  // namespace

uint8_t status_at(uint64_t ns) {
  uint64_t in_frame = ns % (line_ns * lines_per_frame);
  uint64_t line = in_frame / line_ns;
  uint64_t in_line = in_frame % line_ns;
  uint8_t s = 0;
  if (line >= visible_lines || in_line >= display_ns) s |= status_retrace;
  if (line >= vsync_first && line <= vsync_last) s |= status_vertical_retrace;
  return s;
}

namespace {
// The first time at or after NS at which DONE gives WANT (see next_status_at).
uint64_t next_status_where(uint64_t ns, bool (*done)(uint8_t status), bool want) {
  // The status only changes where a line starts or its drawn part ends: step from edge to edge.
  for (int edges = 0; edges <= int(2 * lines_per_frame) + 2; ++edges) {
    if (done(status_at(ns)) == want) return ns;
    const uint64_t in_line = ns % line_ns;
    ns += in_line < display_ns ? display_ns - in_line : line_ns - in_line;
  }
  return ns;  // never met within a frame: no further wait is worth having
}
}  // namespace

uint64_t next_status_at(uint64_t ns, bool (*done)(uint8_t status)) {
  return next_status_where(ns, done, true);
}

uint8_t read_status() { return status_at(pc_time_passes() * 1000); }

void idle_until_status(bool (*done)(uint8_t status)) {
  // A wait within a line (the horizontal retrace comes every 64 µs) is shorter than any rest:
  // the PC just polls, without troubling the host.
  constexpr uint64_t shortest_rest_ns = 200000;
  const uint64_t now_ns = pc_last_time() * 1000;
  const uint64_t in_line = now_ns % line_ns;
  const uint64_t edge = now_ns + (in_line < display_ns ? display_ns - in_line : line_ns - in_line);
  if (done(status_at(edge)) || done(status_at(now_ns))) return;
  const uint64_t ns = next_status_at(now_ns, done);
  if (ns - now_ns < shortest_rest_ns) return;
  const uint64_t until_ns = next_status_where(ns, done, false);  // how long it then holds
  const uint64_t first_us = (ns + 999) / 1000;  // the first whole microsecond that reads it
  pc_idle_until(first_us, until_ns / 1000 > first_us ? until_ns / 1000 - first_us : 0);
}

void write_mode_control(uint8_t value) {
  adapter.mode_control = value;
  ++adapter.mode_control_writes;
}

uint8_t mode_control() { return adapter.mode_control; }
int mode_control_writes() { return adapter.mode_control_writes; }

void disable_interrupts() {
  adapter.interrupts_on = false;
  ++adapter.counts.disables;
}

void enable_interrupts() {
  adapter.interrupts_on = true;
  ++adapter.counts.enables;
}

bool interrupts_enabled() { return adapter.interrupts_on; }
InterruptCounts interrupt_counts() { return adapter.counts; }
void adapter_reset() { adapter = AdapterState{}; }
