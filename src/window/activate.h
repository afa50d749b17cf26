// Bringing a window to the top of the stack, and moving a window with its shadows.
//
// Both work inside a snapshot of the screen: the windows from the top down to the one concerned
// are lifted out, the others dropped back in their order, the window dropped on top (or at its
// new place), and the finished picture written to the screen in one pass. Throughout, each
// window's save buffer holds what the screen would show in its rectangle without it and every
// newer window, and the screen shows each window wherever no newer one covers it.
#pragma once

struct Window;

// Makes W the top window: 1, or 0 when it could not (memory for the snapshot or a swap block
// ran short; nothing changed then but the shadows' own activations).
int wn_activate(Window* w);

// Moves W, and its shadows after it, so that its top-left cell is at (ROW, COL). Gives W, or
// null when the move failed for want of memory. A move that would put the window (or its
// shadows) partly off the screen is refused: nothing moves and W is given back as it was.
Window* wn_move(Window* w, int row, int col);
