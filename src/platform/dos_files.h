// DOS files and programs on drive C:, whose current directory is the host's drive directory.
//
// "C:NAME" (or a bare "NAME") names NAME in that directory, matched without regard to case, as
// old disks carry upper-case names. Any other drive, and any name with a directory part, names
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

// The program's own path as DOS hands it over at start.
const char* program_path();

// A file as DOS read it.
struct DosFile {
  bool found = false;       // false: PATH names no file, or it could not be opened
  bool read_error = false;  // true: reading stopped early; bytes holds what was read
  std::vector<uint8_t> bytes;
};

// Reads the whole file PATH as bytes.
DosFile dos_read_file(const std::string& path);

// How reading a file in pieces went.
struct DosRead {
  bool found = false;       // false: PATH names no file, or it could not be opened
  bool read_error = false;  // true: reading stopped early, after the pieces handed over
  uint64_t size = 0;        // the file's size in bytes, as the directory gives it
};

// Reads the file PATH from its start, handing it to TAKE in pieces in order until it ends or
// TAKE returns false; only one piece is held at a time, whatever the file's size.
DosRead dos_read_file_pieces(const std::string& path, const FilePieces& take);

// DOS exec (4B00h): runs PATH with the argument text ARGS and a copy of the environment, waits,
// and gives its exit code, or -1 when it cannot be started.
int run_program(const std::string& path, const std::string& args);

// Writes TEXT to standard output.
void dos_print(const std::string& text);

// The file name that PATH names on drive C:, or empty when it names none.
std::string dos_file_name(const std::string& path);
