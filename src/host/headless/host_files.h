// Linux side of the drive directory: finding a DOS name in it, reading files, running programs.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

// The path of the entry of DIR named NAME: the exact name when present, else the first entry
// (in name order) that matches without regard to case; empty when none matches.
std::string find_in_dir(const std::string& dir, const std::string& name);

// Reads the regular file PATH whole.
HostFile read_host_file(const std::string& path);

// Reads the regular file PATH from its start in pieces of 64 KiB (the last may be shorter),
// handing each to TAKE until the file ends or TAKE returns false.
HostRead read_host_file_pieces(const std::string& path, const FilePieces& take);

// Starts PATH with ARGS (argv[0] is PATH made absolute) and the process's environment, in the
// directory that holds PATH, waits, and gives its exit code; -1 when it cannot be started.
int spawn_and_wait(const std::string& path, const std::vector<std::string>& args);
