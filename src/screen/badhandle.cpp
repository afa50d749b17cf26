// The bad-handle report.
#include "screen/badhandle.h"

#include <string>

#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/video_bios.h"
#include "screen/display.h"
#include "screen/notice.h"

const char* bad_handle_operation = nullptr;

void bad_handle_reset() { bad_handle_operation = nullptr; }

void wn_badhandle(const char* name) {
  if (noticing()) notice({.kind = BadHandle{.operation = name ? name : ""}});
  // Set before end_program, which does not return, so that whoever finishes the program can still
  // read the name.
  bad_handle_operation = name ? name : "";
  // Class 0 is also the value before any detection, so the register write happens then too.
  if (display_class == 0) display_on();
  blank_screen(7);
  set_cursor(0, 0, 0);
  dos_print(std::string(name) + " called with a bad handle!!\n");
  end_program(1);
}
