// Clearing a window's text area, blanking screen rectangles, and the exploding-open animation.
#pragma once

#include <cstdint>

struct Window;

// Reads of the tick counter that fit into one timer tick, measured at the first exploding open.
extern uint32_t explode_calibration;
// A pause between animation frames lasts explode_calibration / explode_divisor tick reads.
extern uint32_t explode_divisor;

// Brings W to the top, blanks its text area in its attribute and homes its text cursor:
// 1, or 0 when W could not be brought to the top.
int wn_clr(Window* w);

// Blanks rows TOP..BOTTOM, columns LEFT..RIGHT (both ends included) in ATTR (unmapped) on the
// active page.
void blank_rect(int top, int left, int bottom, int right, int attr);

// Plays the exploding-open animation of the bordered window W, whose cells are already saved:
// frames grow from the middle row outwards, with a short pause after every second one.
void explode_frame(Window* w);

// Back to the start of a run (for tests).
void clear_reset();
