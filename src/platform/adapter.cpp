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
constexpr uint8_t every_status = when_drawing | when_horizontal_retrace | when_vertical_retrace;
}  // namespace

// Worked out from where the beam is: the status changes only where a line starts or its drawn
// part ends, and it takes three values, drawing (0), a horizontal retrace or the blanking below
// the picture (1), and the vertical retrace (9).
uint64_t next_status_at(uint64_t ns, uint8_t accepted) {
  const uint64_t in_frame = ns % frame_ns, frame_start = ns - in_frame;
  const uint64_t line = in_frame / line_ns, in_line = in_frame - line * line_ns;
  const uint64_t line_start = ns - in_line, next_frame = frame_start + frame_ns;
  const bool vertical = line >= vsync_first && line <= vsync_last;
  const bool drawing = line < visible_lines && in_line < display_ns;
  uint64_t first = ns + frame_ns;  // never met within a frame: no further wait is worth having
  if (accepted & when_vertical_retrace) {
    if (vertical) return ns;
    first = std::min(first, line < vsync_first ? frame_start + vsync_first * line_ns
                                               : next_frame + vsync_first * line_ns);
  }
  if (accepted & when_drawing) {
    if (drawing) return ns;
    first = std::min(first, line + 1 < visible_lines ? line_start + line_ns : next_frame);
  }
  if (accepted & when_horizontal_retrace) {
    if (!drawing && !vertical) return ns;
    if (line < visible_lines) first = std::min(first, line_start + display_ns);
    else first = std::min(first, frame_start + (vsync_last + 1) * line_ns);  // after the vertical
  }
  return first;
}

uint8_t read_status() { return status_at(pc_time_passes() * 1000); }

void idle_until_status(uint8_t accepted) {
  const uint64_t ns = next_status_at(pc_last_time() * 1000, accepted);
  const uint64_t until_ns = next_status_at(ns, uint8_t(every_status & ~accepted));  // it holds
  const uint64_t first_us = (ns + 999) / 1000;  // the first whole microsecond that reads it
  // One reading of the status between two looks: the loops that wait read it and nothing else.
  pc_wait(polled_wait(first_us, until_ns / 1000 > first_us ? until_ns / 1000 - first_us : 0, 1));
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
