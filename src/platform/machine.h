// The emulated PC as a whole: what kind of display it has, how it starts, and its one way out.
//
// A host builds a PcConfig, hands itself and the config to pc_start, and then runs the system's
// code, which uses the services of the other platform headers. Everything the PC holds lives in
// emulated memory or in the module state here; pc_reset puts all of it back to power-on for tests.
// What the devices share of the machine (its host, time, the way out) is in core.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core.h"

struct PcConfig {
  Display display = Display::ega;
  uint16_t dos_paragraphs = 32768;     // free paragraphs in the DOS arena
  std::vector<uint8_t> initial_page0;  // 4000 bytes, or empty for blanks in attribute 07h
};

// Powers the PC on with CONFIG, driven by HOST, and runs the start-up steps: a mode other than a
// text mode becomes mode 3, and the attribute under the page-0 cursor is kept for clear_screen.
void pc_start(Host* host, const PcConfig& config);

// Forgets everything: memory, devices and the host (for tests).
void pc_reset();

// What the host may show now: page 0 of the current display's memory and its cursor.
VideoView pc_view();

// A pause of the show begins: the host may hand over keys for it and record the screen.
// Pauses are numbered from 1 in the order they begin.
void pc_pause_begins();
