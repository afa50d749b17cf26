// Redrawing a window's frame, and setting, moving or removing its dividers.
#pragma once

struct Window;
struct BoxGlyphs;

// Draws the frame of W from G: corners, edges, and the tees where its dividers meet the frame.
void draw_edges(const Window* w, const BoxGlyphs& g);

// Draws the dividers of W from G, with their crossing.
void draw_dividers(const Window* w, const BoxGlyphs& g);

// Redraws the whole frame of W with its dividers from the 13 glyphs G (the text area is not
// blanked; a title in the frame is overwritten): 1, or 0 when W could not be brought to the top
// or has no frame.
int wn_dborder(Window* w, const BoxGlyphs& g);

// Sets the horizontal divider of W to row N counted from its top row (0 removes it) and redraws
// the frame with the current glyphs. N outside 0..height changes nothing. Always gives W.
Window* wn_hdiv(Window* w, int n);

// Sets the vertical divider of W to column N counted from its left column (0 removes it), as
// wn_hdiv does. N outside 0..width changes nothing. Always gives W.
Window* wn_vdiv(Window* w, int n);
