// The host seam: everything the emulated PC needs from the machine it runs on.
//
// The PC (src/platform/) owns all of its state — memory, video, keyboard buffer, clock
// arithmetic — and calls down into a Host for the few things only the real machine can give:
// the passing of time, keys from a user or a script, a place to show page 0, files in the drive's
// directory, child programs, standard output and the way out.
//
// At power-on the PC hands the host a view of its screen: page 0 of video memory and the BIOS's
// cursor of page 0, both in emulated memory. The view stays valid for the whole run, so the host
// reads the screen whenever it wants to show or record it and never needs a copy handed up at
// every step; it only reads, it never writes into the PC. Implementations: the headless host
// (virtual clock, scripted keys, screen dumps) and the terminal host.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/text_page.h"

// What the host may show: page 0 of the display's video memory and where its cursor is. Both
// point into the PC's memory and follow it as the PC writes.
struct VideoView {
  std::span<const uint8_t> page0;  // text_page::page_bytes, character then attribute, by rows
  int mode = 3;                    // BIOS video mode: 2 black-and-white, 3 colour, 7 monochrome
  const uint8_t* cursor = nullptr;  // page 0's cursor: column byte, then row byte (null: 0, 0)

  // The hardware cursor of page 0; row 25 / column 80 is "parked" (off the screen).
  int cursor_row() const { return cursor ? cursor[1] : 0; }
  int cursor_col() const { return cursor ? cursor[0] : 0; }
};

// The result of reading a file of the drive's directory.
struct HostFile {
  bool found = false;        // false: no such file, or it could not be opened
  bool read_error = false;   // true: reading stopped early; bytes holds what was read
  std::vector<uint8_t> bytes;
};

// Takes the next piece of a file being read, in order; returns false when it wants no more.
using FilePieces = std::function<bool(std::span<const uint8_t> piece)>;

// How reading a file in pieces went.
struct HostRead {
  bool found = false;       // false: no such file, or it could not be opened
  bool read_error = false;  // true: reading stopped early, after the pieces handed over
};

// A time of day that never comes: idle_until(no_deadline, 0, 0) waits for a key alone.
constexpr uint64_t no_deadline = ~uint64_t(0);

class Host {
 public:
  virtual ~Host() = default;

  // The PC is powered on and shows VIEW from now on (valid until finish).
  virtual void powered_on(const VideoView& view) = 0;

  // Time passes: called at every read of the clock, the tick count, the key status or the
  // adapter status. Returns the local time of day in microseconds since midnight.
  virtual uint64_t time_passes() = 0;

  // The PC is about to read the clock up to COUNT times in a row and to look at nothing else
  // meanwhile (a delay loop, or a wait for the time of day to reach BEFORE_TOD_US; no_deadline:
  // no such time). A host whose clock moves by being read may count off at once those readings
  // that would all come before BEFORE_TOD_US and before midnight, as time_passes would have
  // moved its clock for each: returns how many it counted off. Any other host returns 0, and the
  // PC makes every reading itself.
  virtual uint64_t count_off_readings(uint64_t count, uint64_t before_tod_us) {
    (void)count;
    (void)before_tod_us;
    return 0;
  }

  // The next key the keyboard holds (character code low byte, scan code high byte), or -1.
  // Never waits.
  virtual int poll_key() = 0;

  // The PC has nothing to do but poll until the time of day reaches TOD_US (microseconds since
  // midnight; at or past a day's length it is the coming midnight or later): the host may rest
  // until just before then, and must come back as soon as a key arrives. What the PC waits for
  // then holds for HOLDS_US at least (0: it may pass at once), so a host may also come back
  // within that time after TOD_US. What the PC then reads is what it would have read polling.
  // READS_PER_ROUND is how many times the PC reads the clock between two such calls of one wait
  // (0: it does not say).
  virtual void idle_until(uint64_t tod_us, uint64_t holds_us, int reads_per_round) = 0;

  // A pause of the show begins (numbered from 1 as the pauses run).
  virtual void pause_begins(int number) = 0;

  // Reads the file NAME in the drive's directory, matching the name without regard to case.
  virtual HostFile read_file(const std::string& name) = 0;

  // Reads the file NAME (found as read_file finds it) from its start and hands it to TAKE in
  // pieces until it ends or TAKE wants no more, holding one piece at a time, so that a reader
  // that needs only the start of a file of any size reads only that. By default the file is
  // read whole with read_file and handed over as one piece.
  virtual HostRead read_file_pieces(const std::string& name, const FilePieces& take) {
    HostFile f = read_file(name);
    if (f.found && !f.bytes.empty() && !take(f.bytes)) return {true, false};
    return {f.found, f.read_error};
  }

  // Runs the program NAME of the drive's directory with ARGS, waits, and gives its exit code,
  // or -1 when it cannot be started.
  virtual int run_program(const std::string& name, const std::vector<std::string>& args) = 0;

  // Text for standard output (only the bad-handle report uses it).
  virtual void write_stdout(const std::string& text) = 0;

  // The program ends with STATUS: the host finishes (dumps, restores the terminal) and exits.
  [[noreturn]] virtual void finish(int status) = 0;
};
