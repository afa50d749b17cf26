// The clock: DOS's time of day and the BIOS timer tick count, both from the host's time.
//
// The tick count lives where the BIOS keeps it, as a 32-bit value at 0040:006Ch, counted from
// midnight at 1193182 / 65536 (about 18.2) ticks a second; it is brought up to date whenever
// time passes.
#pragma once

#include <cstdint>

struct DosTime {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int hundredths = 0;
};

constexpr uint16_t tick_count_offset = 0x6C;

// DOS get time (time passes).
DosTime get_time();

// The PC waits for a key or for the seconds of the time of day to move on from the time it last
// read (a DOS idle call): the host may rest until the next whole second.
void idle_until_next_second();

// The BIOS tick count, read in place at 0040:006Ch (time passes).
uint32_t tick_count();

// Of the readings of the tick count that would see the value last read again, those the host
// can count off at once (a counted wait, see Host::wait): returns how many it counted off. The PC
// then reads on until the count changes.
uint32_t count_off_same_ticks();

// Of COUNT readings of the tick count whose values nothing looks at (a delay loop), those the
// host can count off at once: returns how many it counted off; the PC makes the rest.
uint32_t count_off_tick_reads(uint32_t count);

// The tick count that belongs to a time of day in microseconds since midnight.
uint32_t ticks_at(uint64_t us);
