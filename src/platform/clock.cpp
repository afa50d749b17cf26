// Time of day and ticks, derived from the host's clock.
#include "platform/clock.h"

#include "platform/core.h"
#include "platform/memory.h"

namespace {
// The timer ticks 1193182 / 65536 times a second: a tick is tick_us_num / tick_hz_num microseconds.
constexpr uint64_t tick_hz_num = 1193182, tick_us_num = 65536ull * 1000000ull;
}  // namespace

uint32_t ticks_at(uint64_t us) { return uint32_t(us * tick_hz_num / tick_us_num); }

DosTime get_time() {
  uint64_t us = pc_time_passes();
  uint64_t cs = us / 10000;  // hundredths since midnight
  return DosTime{int(cs / 360000 % 24), int(cs / 6000 % 60), int(cs / 100 % 60), int(cs % 100)};
}

void idle_until_next_second() {
  // The seconds move on at the next whole second after the time the PC last saw (at midnight
  // that is the day's length, which the host takes as the coming midnight).
  pc_wait(polled_wait((pc_last_time() / 1000000 + 1) * 1000000, 1000000));  // a second stands a second
}

uint32_t count_off_same_ticks() {
  // The first microsecond of the next tick; at midnight the count starts again from 0.
  const uint64_t next = ticks_at(pc_last_time()) + 1ull;
  const uint64_t next_us = (next * tick_us_num + tick_hz_num - 1) / tick_hz_num;
  return uint32_t(pc_wait(counted_wait(UINT32_MAX, next_us)));
}

uint32_t count_off_tick_reads(uint32_t count) {
  return uint32_t(pc_wait(counted_wait(count)));
}

uint32_t tick_count() {
  pc_time_passes();
  return peek32(bios_data_segment, tick_count_offset);
}
