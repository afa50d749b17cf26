// The emulated PC as a whole: what kind of display it has, how it starts, and its one way out.
//
// A host builds a PcConfig, hands itself and the config to pc_start, and then runs the system's
// code, which uses the services of the other platform headers. Everything the PC holds lives in
// emulated memory or in the module state here; pc_reset puts all of it back to power-on for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"

// The display adapter and monitor the PC has.
enum class Display {
  ega,   // colour text mode 3; the EGA information service answers
  cga,   // colour text mode 3; no EGA service (copies wait for the retrace)
  mono,  // monochrome text mode 7, video memory at B000h
  bw,    // black-and-white text mode 2; the EGA information service answers
};

struct PcConfig {
  Display display = Display::ega;
  uint16_t dos_paragraphs = 32768;     // free paragraphs in the DOS arena
  std::vector<uint8_t> initial_page0;  // 4000 bytes, or empty for blanks in attribute 07h
};

// Segments of the fixed places in the emulated memory.
constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t colour_video_segment = 0xB800;
constexpr uint16_t mono_video_segment = 0xB000;
constexpr uint16_t dos_arena_segment = 0x0800;  // the first memory control block
constexpr uint16_t dos_arena_end = 0xA000;      // the arena ends below video memory
// The largest arena that fits between its start and the end of conventional memory.
constexpr uint32_t dos_paragraphs_max = dos_arena_end - dos_arena_segment - 1;

// Powers the PC on with CONFIG, driven by HOST, and runs the start-up steps: a mode other than a
// text mode becomes mode 3, and the attribute under the page-0 cursor is kept for clear_screen.
void pc_start(Host* host, const PcConfig& config);

// Forgets everything: memory, devices and the host (for tests).
void pc_reset();

// The display the PC was started with.
Display pc_display();

// The host driving the PC (null before pc_start).
Host* pc_host();

// What the host may show now: page 0 of the current display's memory and its cursor.
VideoView pc_view();

// The start-up attribute (the attribute under the cursor at start, blink bit removed).
uint8_t startup_attribute();

// Ends the program with STATUS. Every way out comes here: the host finishes first.
[[noreturn]] void end_program(int status);

// A pause of the show begins: the host may hand over keys for it and record the screen.
// Pauses are numbered from 1 in the order they begin.
void pc_pause_begins();

// Time passes for the PC: asks the host, keeps the BIOS tick count up to date, and gives the
// local time of day in microseconds since midnight.
uint64_t pc_time_passes();
