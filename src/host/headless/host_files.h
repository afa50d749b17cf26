// Linux side of the drive directory: finding a DOS name in it, reading files, running programs.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "host/host.h"

// The path of the entry of DIR named NAME: the exact name when present, else the first entry
// (in name order) that matches without regard to case; empty when none matches.
std::string find_in_dir(const std::string& dir, const std::string& name);

// Reads the regular file PATH whole.
HostFile read_host_file(const std::string& path);

// Starts PATH with ARGS (argv[0] is PATH made absolute) and the process's environment, in the
// directory that holds PATH, waits, and gives its exit code; -1 when it cannot be started.
int spawn_and_wait(const std::string& path, const std::vector<std::string>& args);

// Starts PATH as spawn_and_wait does, with the signal mask CHILD_MASK when it is given (else the
// caller's), and gives the child's pid without waiting; -1 when it cannot be started.
pid_t spawn_program(const std::string& path, const std::vector<std::string>& args,
                    const sigset_t* child_mask = nullptr);

// The exit code that the wait status STATUS of an ended child stands for: its exit status, or
// 128 + the signal that ended it; -1 for anything else.
int exit_code_of(int status);
