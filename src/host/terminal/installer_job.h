// The installer as part of winshow's job: job control while it runs at the terminal.
//
// The installer runs in winshow's process group, the shell's job, so a Ctrl-Z typed at it stops
// both: when the installer stops, winshow stops in the same way, and when it is continued it
// continues the installer too. Interrupts typed at the terminal (Ctrl-C, Ctrl-\) reach the whole
// foreground job, the installer with it. A termination signal that reaches winshow meanwhile
// (SIGTERM, SIGHUP...) is passed on to the installer, and winshow is told to end by it.
#pragma once

#include <string>
#include <vector>

// How a run of the installer ended.
struct InstallerRun {
  int code = -1;     // its exit code (128 + a signal that ended it); -1 when it did not start
  int leave_by = 0;  // a termination signal winshow must end by now (passed on already), or 0
};

// Starts the program PATH with ARGS in winshow's job, as spawn_program does, and waits for it
// to end, acting on the stops, continues and termination signals that come meanwhile.
InstallerRun run_installer_in_front(const std::string& path, const std::vector<std::string>& args);
