// The copies of bytes into and out of video memory: the CGA's retrace-synchronised copy, which
// touches video memory only while the beam is not drawing, and the plain copy of every other
// display.
#pragma once

#include <cstdint>

#include "platform/memory.h"

// 1 selects per-word retrace synchronisation in retrace_copy; any other value whole-block.
extern uint8_t blit_mode;

// Copies COUNT bytes in ascending order, each word in step with the retrace (see blit_mode);
// an odd last byte is not copied.
void retrace_copy(FarAddr src, FarAddr dst, uint16_t count);

// Copies COUNT bytes in ascending order.
void plain_copy(FarAddr src, FarAddr dst, uint16_t count);

// Back to the start of a run: whole-block synchronisation (for tests).
void retrace_copy_reset();
