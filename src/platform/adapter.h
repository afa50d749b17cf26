// The colour adapter's registers and the processor's interrupt flag.
//
// The status register (3DAh) follows CGA timing from the PC's clock: 262 lines of about
// 63.7 µs (15.7 kHz) make a frame of about 16.7 ms (59.9 Hz). Bit 0 is set whenever the beam is
// not drawing (the horizontal retrace at the end of every line, and the vertical blanking after
// line 199); bit 3 is set during the vertical retrace (lines 224 to 239).
#pragma once

#include <cstdint>

constexpr uint8_t status_retrace = 0x01;           // bit 0: any retrace
constexpr uint8_t status_vertical_retrace = 0x08;  // bit 3: vertical retrace
constexpr uint16_t status_port = 0x3DA;
constexpr uint16_t mode_control_port = 0x3D8;

// Reads the colour adapter's status register (time passes).
uint8_t read_status();

// The status register's value at a given time of day (nanoseconds since midnight).
uint8_t status_at(uint64_t ns);

// The statuses a wait accepts: a set of the three values the status register takes.
constexpr uint8_t when_drawing = 1;             // 0: the beam draws
constexpr uint8_t when_horizontal_retrace = 2;  // 1: a retrace, not the vertical one
constexpr uint8_t when_vertical_retrace = 4;    // 9: the vertical retrace

// The first time at or after NS (nanoseconds since midnight) at which the status is one of
// ACCEPTED (a set of when_* values).
uint64_t next_status_at(uint64_t ns, uint8_t accepted);

// The PC polls the status register, reading it once a round, until it reads one of ACCEPTED: the
// host may rest until the first moment such a status could be read (idle). Reading goes on as
// before afterwards.
void idle_until_status(uint8_t accepted);

// Writes the colour adapter's mode-control register.
void write_mode_control(uint8_t value);

// The last value written to the mode-control register (0 until one is written).
uint8_t mode_control();

// How often the mode-control register has been written.
int mode_control_writes();

// Disables hardware interrupts (CLI).
void disable_interrupts();

// Enables hardware interrupts (STI).
void enable_interrupts();

// Whether interrupts are enabled now.
bool interrupts_enabled();

// How many times interrupts were disabled and enabled, so tests can see the two balance.
struct InterruptCounts {
  long disables = 0;
  long enables = 0;
};
InterruptCounts interrupt_counts();

// Back to power-on (for tests).
void adapter_reset();
