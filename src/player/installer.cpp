// "*": the installer runs on the same drive, with the single argument "*"; the player waits.
#include "platform/dos_files.h"
#include "player/commands.h"
#include "screen/notice.h"

void cmd_run_installer(std::string_view) {
  // The exit code, and a failure to start, are of no concern to the show.
  if (run_program(installer_path, "*") < 0) notice({.kind = InstallerMissing{}});
}
