// The host seam: everything the emulated PC needs from the machine it runs on.
//
// The PC (src/platform/) owns all of its state — memory, video, keyboard buffer, clock
// arithmetic — and calls down into a Host for the few things only the real machine can give:
// the passing of time, keys from a user or a script, a place to show page 0, files in the drive's
// directory, child programs, standard output and the way out. The host only reads the video
// memory it is handed; it never writes into the PC. Two implementations exist: a headless one
// (virtual clock, scripted keys, screen dumps) and a terminal one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What the host may show: page 0 of the display's video memory and where its cursor is.
struct VideoView {
  std::span<const uint8_t> page0;  // 4000 bytes, character then attribute, row-major
  int mode = 3;                    // BIOS video mode: 2 black-and-white, 3 colour, 7 monochrome
  int cursor_row = 0;              // page 0 hardware cursor; row 25 / column 80 is "parked"
  int cursor_col = 0;
};

// The result of reading a whole file from the drive's directory.
struct HostFile {
  bool found = false;        // false: no such file, or it could not be opened
  bool read_error = false;   // true: reading stopped early; bytes holds what was read
  std::vector<uint8_t> bytes;
};

class Host {
 public:
  virtual ~Host() = default;

  // Time passes: called at every read of the clock, the tick count, the key status or the
  // adapter status. Returns the local time of day in microseconds since midnight.
  virtual uint64_t time_passes(const VideoView& view) = 0;

  // The next key the keyboard holds (character code low byte, scan code high byte), or -1.
  // may_wait: the PC is polling for a key, so the host may idle briefly (about 1 ms) first.
  virtual int poll_key(bool may_wait) = 0;

  // A pause of the show begins (numbered from 1 as the pauses run).
  virtual void pause_begins(int number, const VideoView& view) = 0;

  // Reads the file NAME in the drive's directory, matching the name without regard to case.
  virtual HostFile read_file(const std::string& name) = 0;

  // Runs the program NAME of the drive's directory with ARGS, waits, and gives its exit code,
  // or -1 when it cannot be started.
  virtual int run_program(const std::string& name, const std::vector<std::string>& args,
                          const VideoView& view) = 0;

  // Text for standard output (only the bad-handle report uses it).
  virtual void write_stdout(const std::string& text) = 0;

  // The program ends with STATUS: the host finishes (dumps, restores the terminal) and exits.
  [[noreturn]] virtual void finish(int status, const VideoView& view) = 0;
};
