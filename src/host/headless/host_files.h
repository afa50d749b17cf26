// Linux side of the drive directory: finding a DOS name in it, reading files, running programs,
// and what went wrong with them, told on standard error once the show is over.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "host/tables/cp437.h"
#include "host/host.h"

// The path of the entry of DIR named NAME: the exact name when present, else the first entry
// (in name order) that matches without regard to case; empty when none matches.
std::string find_in_dir(const std::string& dir, const std::string& name);

// Reads the regular file PATH whole.
HostFile read_host_file(const std::string& path);

// What a child program gets as standard input: winshow's own, or nothing (/dev/null), for a
// run that nobody watches.
enum class ChildInput { inherit, none };

// Whether PATH is a regular file that this process may execute (what spawn_and_wait needs to
// start it, short of the program's own format).
bool can_spawn(const std::string& path);

// Reads the regular file PATH from its start in pieces of 64 KiB (the last may be shorter),
// handing each to TAKE until the file ends or TAKE returns false.
HostRead read_host_file_pieces(const std::string& path, const FilePieces& take);

// Starts PATH with ARGS (argv[0] is PATH made absolute) and the process's environment, in the
// directory that holds PATH, waits, and gives its exit code; -1 when it cannot be started, and
// then why is noted for after the show.
int spawn_and_wait(const std::string& path, const std::vector<std::string>& args,
                   ChildInput input = ChildInput::inherit);

// Starts PATH as spawn_and_wait does, with the signal mask CHILD_MASK when it is given (else the
// caller's), and gives the child's pid without waiting; -1 when it cannot be started (and why is
// noted for after the show).
pid_t spawn_program(const std::string& path, const std::vector<std::string>& args,
                    const sigset_t* child_mask = nullptr, ChildInput input = ChildInput::inherit);

// The exit code that the wait status STATUS of an ended child stands for: its exit status, or
// 128 + the signal that ended it; -1 for anything else.
int exit_code_of(int status);

// The path of the program NAME of DIR, as find_in_dir finds it; when there is none, notes for
// after the show that it was not found and where it was looked for.
std::string find_program(const std::string& dir, const std::string& name);

// How the drive's show file is stored on the host: the PC's own bytes, or UTF-8 text.
enum class ShowEncoding { cp437, utf8 };

// The file NAME of DIR as the PC reads it, for either host: a file that is missing or cannot be
// read is noted for after the show (with where it was looked for); with utf8 the text becomes
// CP437 bytes, each character without a code a '?' noted with its line; with cp437 a file that
// reads as UTF-8 text is noted with the option to use. The bytes served are otherwise the file's.
HostFile serve_drive_file(const std::string& dir, const std::string& name, ShowEncoding encoding);

// The file NAME of DIR as serve_drive_file gives it, handed to TAKE in pieces until it ends or
// TAKE wants no more; memory stays bounded whatever the file's size.
HostRead serve_drive_file_pieces(const std::string& dir, const std::string& name,
                                 ShowEncoding encoding, const FilePieces& take);

// Notes MESSAGE (one line, without "winshow: ") for standard error at the end of the show, when
// the terminal is the user's again; a message already noted is not noted twice.
void note_after_show(const std::string& message);

// Prints the noted messages, each as a line "winshow: MESSAGE", and forgets them.
void print_notes_after_show();

// Forgets the noted messages without printing them (for tests).
void notes_reset();

// The messages for the '?' that converting the UTF-8 file PATH put in (from utf8_to_cp437):
// one per character, at most ten, then a count of the rest.
std::vector<std::string> replacement_messages(const std::string& path,
                                              const std::vector<Utf8Replacement>& replacements);

// The message for the CP437 file PATH when its BYTES read as UTF-8 text (utf8_multibyte_line),
// naming the option to use; empty otherwise.
std::string looks_like_utf8_message(const std::string& path, std::span<const uint8_t> bytes);
