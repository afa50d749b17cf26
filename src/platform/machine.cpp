// Power-on, start-up and the one way out of the emulated PC.
#include "platform/machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/text_page.h"
#include "platform/adapter.h"
#include "platform/clock.h"
#include "platform/dos_memory.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/video_bios.h"

namespace {
// Holds all of this file's state, and pc_reset replaces it whole, so a field added here returns to
// its initial value at each start.
struct MachineState {
  Host* host = nullptr;
  Display display = Display::ega;
  uint8_t startup_attr = 0x07;
  int pauses = 0;
  uint64_t last_tod_us = 0;  // the time of day the PC last saw
};
MachineState machine;

int mode_of(Display d) {
  switch (d) {
    case Display::mono: return 7;
    case Display::bw: return 2;
    default: return 3;
  }
}
}  // namespace

// With the host forgotten, pc_time_passes and pc_wait return 0 at once, and end_program exits
// without calling finish.
void pc_reset() {
  memory_reset();
  adapter_reset();
  keyboard_reset();
  machine = MachineState{};
}

void pc_start(Host* host, const PcConfig& config) {
  pc_reset();
  machine.host = host;
  machine.display = config.display;
  // This must come before the copy below: it blanks page 0, and it stores the mode by which
  // bios_video_segment chooses B000h or B800h.
  set_video_mode(mode_of(config.display));
  if (config.initial_page0.size() == size_t(text_page::page_bytes)) {
    uint8_t* page0 = far_bytes(far_mem(bios_video_segment(), 0), text_page::page_bytes);
    std::memcpy(page0, config.initial_page0.data(), text_page::page_bytes);
  }
  dos_memory_reset(config.dos_paragraphs);

  // Start-up: a graphics mode becomes 80x25 colour text; keep the attribute under the cursor.
  int mode = get_video_state().mode;
  if (!(mode <= 3 || mode == 7)) set_video_mode(3);
  CursorPos c = get_cursor(0);
  // Cursor positions may lie one past the edge, so they are clamped to a real cell: (25, 80) gives
  // row 24, column 79, whose attribute byte is at 24 * 160 + 79 * 2 + 1 = 3999.
  uint16_t off = uint16_t(std::min(c.row, text_page::rows - 1) * text_page::row_bytes +
                          std::min(c.col, text_page::columns - 1) * text_page::cell_bytes + 1);
  // The mask drops the top attribute bit, so 9Fh is kept as 1Fh.
  machine.startup_attr = peek8(bios_video_segment(), off) & 0x7F;
  if (host) host->powered_on(pc_view());
}

Display pc_display() { return machine.display; }
Host* pc_host() { return machine.host; }
uint8_t startup_attribute() { return machine.startup_attr; }

// The page is a span over emulated memory, not a copy, so later writes by the PC show through it.
VideoView pc_view() {
  VideoView v;
  const uint8_t* page0 = far_bytes(far_mem(bios_video_segment(), 0), text_page::page_bytes);
  v.page0 = std::span<const uint8_t>(page0, text_page::page_bytes);
  v.mode = get_video_state().mode;
  v.cursor = page0_cursor_bytes();
  return v;
}

// Without a host, the stored time and the BIOS tick count stay as they were.
uint64_t pc_time_passes() {
  if (!machine.host) return 0;
  const uint64_t us = machine.host->time_passes();
  machine.last_tod_us = us;
  poke32(bios_data_segment, tick_count_offset, ticks_at(us));
  return us;
}

uint64_t pc_last_time() { return machine.last_tod_us; }

uint64_t pc_wait(const Wait& wait) { return machine.host ? machine.host->wait(wait) : 0; }

void pc_pause_begins() {
  ++machine.pauses;
  if (machine.host) machine.host->pause_begins(machine.pauses);
}

// The host finishes first because std::exit does not return, nor does it destroy the callers'
// local objects.
void end_program(int status) {
  if (machine.host) machine.host->finish(status);
  std::exit(status);
}
