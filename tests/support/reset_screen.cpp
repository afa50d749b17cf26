// The floors above the platform, for the screen's tests: the screen.
#include "support/test_pc.h"

#include "screen/badhandle.h"
#include "screen/display.h"
#include "screen/retrace_copy.h"

void reset_floors_above_platform() {
  retrace_copy_reset();
  display_reset();
  bad_handle_reset();
}
