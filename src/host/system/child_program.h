// Child programs: the show's installer started from the drive, for either host.
//
// A program is started only from a host path (Drive::host_path): a drive whose files are not the
// machine's own has none, and its programs are never run. What kept a program from starting is
// noted for after the show.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "host/system/drive.h"

// What a child program gets as standard input: winshow's own, or nothing (/dev/null), for a
// run that nobody watches.
enum class ChildInput { inherit, none };

// The host path of the program NAME of DRIVE; when it has none (no such file, or a drive whose
// files are not this machine's), notes for after the show that it was not found and where it
// was looked for, and gives the empty path. A DOS program (dos_program_kind) is never started:
// it is noted as a DOS program, which this machine cannot run.
std::string find_program(const Drive& drive, const std::string& name);

// What makes the file NAME of DRIVE a DOS program, which this machine cannot run: "a .COM
// program" (its name), "an MZ header" (its first two bytes, "MZ" or "ZM"), or, for any other
// file that is neither a program of this machine (an ELF header) nor a script that starts with
// "#!", that DOS runs it as a .COM program (it has no header). Empty when it is none of these,
// and when it is not there or cannot be read. The checker and the hosts both ask this.
std::string dos_program_kind(const Drive& drive, const std::string& name);

// Whether PATH is a regular file that this process may execute (what spawn_and_wait needs to
// start it, short of the program's own format).
bool can_spawn(const std::string& path);

// Starts PATH with ARGS (argv[0] is PATH made absolute) and the process's environment, in the
// directory that holds PATH, waits, and gives its exit code; -1 when it cannot be started, and
// then why is noted for after the show (nothing is noted for the empty path).
int spawn_and_wait(const std::string& path, const std::vector<std::string>& args,
                   ChildInput input = ChildInput::inherit);

// Starts PATH as spawn_and_wait does, with the signal mask CHILD_MASK when it is given (else the
// caller's), and gives the child's pid without waiting; -1 when it cannot be started (and why is
// noted for after the show).
pid_t spawn_program(const std::string& path, const std::vector<std::string>& args,
                    const sigset_t* child_mask = nullptr, ChildInput input = ChildInput::inherit);

// How a child program is placed among the processes.
struct ChildGroup {
  bool own = false;   // in a process group of its own (its pid), so that it and every process it
                      // starts can be signalled together
  int terminal = -1;  // with own: the terminal whose foreground group it becomes (the caller's
                      // own must be it, with SIGTTOU held back), or -1
};

// Starts PATH as spawn_program does, placed as GROUP says.
pid_t spawn_program_in(const std::string& path, const std::vector<std::string>& args,
                       const sigset_t* child_mask, ChildInput input, const ChildGroup& group);

// How long a process group is given to end after a signal before what is left of it is killed.
constexpr int group_end_ms = 2000;

// Passes SIG to the process group of the child LEADER (which leads it), continues it so that a
// stopped one can act, waits until every process of the group has ended or group_end_ms have
// passed, then ends what is left with SIGKILL; LEADER is reaped. Gives its exit code.
int end_process_group(pid_t leader, int sig);

// The exit code that the wait status STATUS of an ended child stands for: its exit status, or
// 128 + the signal that ended it; -1 for anything else.
int exit_code_of(int status);
