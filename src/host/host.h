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
#include <optional>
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
  uint64_t size = 0;        // the bytes a reading to the end would hand over, as far as known
};

// The exit statuses that the hosts add to the show's own (0, 1, 130...).
// An output (a dump, the cast, the GIF, a picture, standard output) could not be written whole;
// the message said which.
constexpr int output_failed_status = 3;
// The show ended before the first pause that was to be shown (--from-pause): nothing was shown.
constexpr int nothing_shown_status = 4;

// A time of day that never comes: a wait until it ends by a key alone.
constexpr uint64_t no_deadline = ~uint64_t(0);

// The length of a day in microseconds: times of day run from 0 to just under it.
constexpr uint64_t day_us = 86400000000ull;

// Blinking cells are shown for a quarter second and hidden for a quarter second.
constexpr uint64_t blink_half_us = 250000;

// The PC's break keys (Ctrl-C, Ctrl-Break), which end the program at once wherever it is.
constexpr uint16_t key_ctrl_c = 0x2E03, key_ctrl_break = 0x0000;

// A wait of the PC, described once for every host: until when it polls, how long what it waits
// for then holds, and how it reads the clock meanwhile.
struct Wait {
  // The time of day it waits for (microseconds since midnight; at or past a day's length it is
  // the coming midnight or later); no_deadline: none (a polled wait then ends by a key alone).
  uint64_t until_us = no_deadline;
  // How long what it waits for holds once it comes (0: it may pass at once), so that a host may
  // come back within that time after until_us.
  uint64_t holds_us = 0;
  // A polled wait: how many times the PC reads the clock between two looks at the wait (0: it
  // does not say). Each look is a call of Host::wait.
  uint64_t reads_per_look = 0;
  // A counted wait (a delay loop, a wait for the tick count to change): the PC reads the clock
  // this many times at most, looks at nothing else, and every reading before until_us looks the
  // same to it. Empty for a polled wait.
  std::optional<uint64_t> reads;
};

// A polled wait for the time of day UNTIL_US (no_deadline: for a key alone), what comes then
// holding HOLDS_US, with READS_PER_LOOK readings of the clock between two looks (0: not said).
constexpr Wait polled_wait(uint64_t until_us = no_deadline, uint64_t holds_us = 0,
                           uint64_t reads_per_look = 0) {
  return Wait{until_us, holds_us, reads_per_look, std::nullopt};
}

// A counted wait of READS readings of the clock at most, each before UNTIL_US the same.
constexpr Wait counted_wait(uint64_t reads, uint64_t until_us = no_deadline) {
  return Wait{until_us, 0, 0, reads};
}

class Host {
 public:
  virtual ~Host() = default;

  // The PC is powered on and shows VIEW from now on (valid until finish).
  virtual void powered_on(const VideoView& view) = 0;

  // Time passes: called at every read of the clock, the tick count, the key status or the
  // adapter status. Returns the local time of day in microseconds since midnight.
  virtual uint64_t time_passes() = 0;

  // The next key the keyboard holds (character code low byte, scan code high byte), or -1.
  // Never waits.
  virtual int poll_key() = 0;

  // The PC is about to wait as WAIT says, reading the clock and looking at nothing else (but the
  // keyboard, in a polled wait). A host may skip through the wait, moving its clock on over the
  // readings that could only see the same, as time_passes would have moved it for each, or rest
  // on it until just before its time, coming back at once when a key arrives; what the PC reads
  // afterwards is what it would have read polling all along. Returns how many readings of a
  // counted wait the host made for the PC (the PC makes the rest itself); 0 for a polled wait.
  virtual uint64_t wait(const Wait& wait) = 0;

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
    if (f.found && !f.bytes.empty() && !take(f.bytes)) return {true, false, f.bytes.size()};
    return {f.found, f.read_error, f.bytes.size()};
  }

  // Runs the program NAME of the drive's directory with ARGS, waits, and gives its exit code,
  // or -1 when it cannot be started.
  virtual int run_program(const std::string& name, const std::vector<std::string>& args) = 0;

  // Text for standard output (only the bad-handle report uses it).
  virtual void write_stdout(const std::string& text) = 0;

  // What the host is to do first when it ends the program on its own account: by a signal it
  // caught (SIGINT, SIGTERM, SIGHUP...; a Ctrl-C typed at the terminal too), with STATUS 128 +
  // the signal, once the terminal is restored and before the signal takes its course, outside
  // any signal handler; or when the person quits at a question of the host's (the terminal's
  // size prompt), with STATUS 0. LEAVING(STATUS, TOD_US), TOD_US the host's time of day then.
  // An observing host finishes its outputs so. By default nothing is kept.
  using Leaving = std::function<void(int status, uint64_t tod_us)>;
  virtual void on_leaving(Leaving leaving) { (void)leaving; }

  // True while the host has a way out of its own to take at its next chance (a signal caught and
  // not yet acted on): an observer's long work (the blink frames of a long pause) stops short
  // for it. Cheap enough to ask often; false by default.
  virtual bool way_out_waiting() { return false; }

  // An output of the run could not be written whole (the output said which): the program is to
  // end with output_failed_status, whatever the show's status.
  virtual void output_failed() {}

  // The program ends with STATUS: the host finishes (dumps, restores the terminal) and exits.
  [[noreturn]] virtual void finish(int status) = 0;
};
