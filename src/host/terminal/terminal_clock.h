// The terminal's real clock: the local time of day from the machine's clock, the source of the
// PC's clock (host/system/pc_clock.h) on the terminal.
#pragma once

#include <cstdint>

#include "host/system/pc_clock.h"

// Local time of day in microseconds since midnight, from the machine's clock; the time since the
// epoch in EPOCH_US when it is given.
uint64_t local_time_of_day_us(uint64_t* epoch_us);
