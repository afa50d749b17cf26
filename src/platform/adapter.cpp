// CGA status timing, the mode-control register and the interrupt flag.
#include "platform/adapter.h"

#include <algorithm>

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
constexpr uint64_t frame_ns = line_ns * lines_per_frame;

// The first time at or after NS at which the status reads S (0 drawing, 1 any retrace, 9 the
// vertical retrace: the only three values it takes).
uint64_t next_time_status_is(uint64_t ns, uint8_t s) {
  const uint64_t frame_start = ns - ns % frame_ns;
  const uint64_t line = ns % frame_ns / line_ns, in_line = ns % line_ns;
  const uint64_t line_start = ns - in_line;
  const uint64_t next_frame = frame_start + frame_ns;
  const uint64_t vsync_start = frame_start + vsync_first * line_ns;
  switch (s) {
    case status_retrace | status_vertical_retrace:
      if (line >= vsync_first && line <= vsync_last) return ns;
      return line < vsync_first ? vsync_start : next_frame + vsync_first * line_ns;
    case 0:
      if (line < visible_lines && in_line < display_ns) return ns;
      return line + 1 < visible_lines ? line_start + line_ns : next_frame;
    default:  // any retrace without the vertical one
      if (line < visible_lines) return in_line < display_ns ? line_start + display_ns : ns;
      if (line >= vsync_first && line <= vsync_last)
        return frame_start + (vsync_last + 1) * line_ns;
      return ns;
  }
}

// The first time at or after NS at which DONE gives WANT (see next_status_at).
uint64_t next_status_where(uint64_t ns, bool (*done)(uint8_t status), bool want) {
  uint64_t first = ns + frame_ns;  // never met within a frame: no further wait is worth having
  for (uint8_t s : {uint8_t(0), status_retrace, uint8_t(status_retrace | status_vertical_retrace)})
    if (done(s) == want) first = std::min(first, next_time_status_is(ns, s));
  return first;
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
