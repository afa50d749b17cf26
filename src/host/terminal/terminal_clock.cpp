// The terminal's real clock: the machine's, as local time of day.
#include "host/terminal/terminal_clock.h"

#include <ctime>

namespace {
struct LocalClock {
  time_t second = -1;  // the second the offset below was worked out for
  uint64_t second_of_day = 0;
};
LocalClock local_clock;
}  // namespace

uint64_t local_time_of_day_us(uint64_t* epoch_us) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != local_clock.second) {
    // The local time is worked out once a second; within the second it runs on with the clock.
    tm t;
    localtime_r(&ts.tv_sec, &t);
    local_clock.second = ts.tv_sec;
    local_clock.second_of_day = uint64_t(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
  }
  const uint64_t us = uint64_t(ts.tv_nsec) / 1000;
  if (epoch_us) *epoch_us = uint64_t(ts.tv_sec) * 1000000ull + us;
  return (local_clock.second_of_day * 1000000ull + us) % day_us;
}
