// The core of the emulated PC that its devices share: the fixed places in memory, the host that
// drives the machine, the passing of time, idling, and the one way out.
//
// The devices (clock, keyboard, adapter, video BIOS, DOS services) include this header only;
// the machine (machine.h) powers them on and resets them, and implements what is declared here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/host.h"

// The display adapter and monitor the PC has.
enum class Display {
  ega,   // colour text mode 3; the EGA information service answers
  cga,   // colour text mode 3; no EGA service (copies wait for the retrace)
  mono,  // monochrome text mode 7, video memory at B000h
  bw,    // black-and-white text mode 2; the EGA information service answers
};

// The displays' names, as --display and the web page give them, in the order of Display.
constexpr const char* display_names[] = {"ega", "cga", "mono", "bw"};
static_assert(std::size(display_names) == size_t(Display::bw) + 1);

// The name of display D.
constexpr const char* display_name(Display d) { return display_names[size_t(d)]; }

// The display named NAME into D; false (D untouched) for a name that is none of them.
constexpr bool display_by_name(std::string_view name, Display& d) {
  for (size_t i = 0; i < std::size(display_names); ++i)
    if (name == display_names[i]) {
      d = Display(i);
      return true;
    }
  return false;
}

// Segments of the fixed places in the emulated memory.
constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t colour_video_segment = 0xB800;
constexpr uint16_t mono_video_segment = 0xB000;
constexpr uint16_t dos_arena_segment = 0x0800;  // the first memory control block
constexpr uint16_t dos_arena_end = 0xA000;      // the arena ends below video memory
// The largest arena that fits between its start and the end of conventional memory.
constexpr uint32_t dos_paragraphs_max = dos_arena_end - dos_arena_segment - 1;

// The display the PC was started with.
Display pc_display();

// The host driving the PC (null before pc_start).
Host* pc_host();

// The start-up attribute (the attribute under the cursor at start, blink bit removed).
uint8_t startup_attribute();

// Time passes for the PC: asks the host, keeps the BIOS tick count up to date, and gives the
// local time of day in microseconds since midnight.
uint64_t pc_time_passes();


// The time of day the PC last saw (microseconds since midnight), without letting time pass.
uint64_t pc_last_time();

// The PC waits as WAIT says (see Host::wait): the host may skip through it or rest on it, and
// nothing the PC reads afterwards differs from what polling would have read. Returns how many
// readings of a counted wait the host made for the PC.
uint64_t pc_wait(const Wait& wait);

// Ends the program with STATUS. Every way out comes here: the host finishes first.
[[noreturn]] void end_program(int status);
