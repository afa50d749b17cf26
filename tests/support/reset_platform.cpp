// The floors above the platform, for the platform's own tests: there are none.
#include "support/test_pc.h"

void reset_floors_above_platform() {
}
