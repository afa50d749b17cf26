// The floors above the platform, for the window manager's tests: the windows, then the screen.
#include "support/test_pc.h"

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
}
