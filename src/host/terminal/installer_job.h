// The installer as part of winshow's job: job control while it runs at the terminal.
//
// The installer runs in a process group of its own, so that a signal meant for it reaches every
// process it starts; while winshow has the terminal in front, that group is made the terminal's
// foreground group, so the keys typed at the installer (Ctrl-C, Ctrl-\, Ctrl-Z) go to it alone,
// and the terminal comes back to winshow when it ends. When the installer stops (Ctrl-Z at it),
// winshow stops its own job, the shell's, in the same way; when continued it gives the terminal
// back to the installer's group and continues it. A termination signal that reaches winshow
// meanwhile (SIGTERM, SIGHUP, a SIGINT or SIGQUIT that a process sent) is passed on to the whole
// group, which has group_end_ms to end before what is left of it is killed, and winshow is told
// to end by it. A crash signal kills the group with SIGKILL from its handler.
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
