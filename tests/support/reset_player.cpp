// The floors above the platform, for the tests of the player and everything on it: the windows,
// the screen, then the player, whose lines go back to the heap.
#include "support/test_pc.h"

#include "player/player.h"
#include "screen/badhandle.h"
#include "screen/display.h"
#include "screen/retrace_copy.h"
#include "window/clear.h"
#include "window/snapshot.h"
#include "window/window.h"

void reset_floors_above_platform() {
  window_stack_reset();
  snapshot_reset();
  clear_reset();
  retrace_copy_reset();
  display_reset();
  bad_handle_reset();
  player_reset();
}
