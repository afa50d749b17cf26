// What the recordings and pictures of a show have in common: a file opened before the show, one
// report of trouble, and (for the animations) the show's screens on a timeline.
//
// An output is opened before anything is shown, so that a path it cannot write stops the program
// at once with "winshow: cannot write FILE: REASON". Trouble later on is reported once on
// standard error, and the show goes on without the output; the run then ends with a status of
// its own. Every file is written under a temporary name and renamed into place only when it is
// complete (host/tables/whole_file.h): a reader finds a whole file or none, never one cut short.
//
// A recording (the GIF and the cast) sees the screen as a sequence of timed screens: each change
// of page 0 or the cursor, and between changes the flips of the blink, every quarter second
// (a quarter on, a quarter off, as on the terminal) while anything on the screen blinks (the
// cursor too, for a recording that draws it). The
// blink's clock starts in the on phase when something first blinks and again when a pause begins
// and when the show ends, so the screen of each pause and the last screen are recorded as the
// pictures of them are drawn: text visible. The first screen seen is taken to have been there
// since the show's start (time 0).
//
// A recording that holds the last pause ends on that pause's screen instead of the exit
// screen: the changes after each pause are kept back until the next pause begins, and at the end
// those after the last one are left out, the recording ending when that pause ended. Only so
// many changes are kept back (held_changes_max): a longer stretch after a pause is recorded as it
// comes, and the last pause's screen then comes back at the end in place of the exit screen.
//
// While the host has a way out waiting (a signal caught), the flips of a long stretch are cut
// short: the recording takes nothing more and, when the show ends, ends at the flip it got to,
// so that a headless run of a long blinking pause ends by a signal at once, its file whole.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/observer.h"
#include "host/outputs/raster.h"

class ShowOutput : public ScreenObserver {
 public:
  // Prepares the output before the show; false with ERROR, the line to print, when it cannot
  // be written.
  virtual bool open(std::string& error) = 0;

  // True once the output has given up after trouble part-way.
  bool failed() const override { return failed_; }

 protected:
  // Reports "winshow: cannot write PATH: REASON" on standard error, the first time only, and
  // marks the output failed.
  void report(const std::string& path, const std::string& reason);

 private:
  bool failed_ = false;
};

// The line for an output path that cannot be written.
std::string cannot_write(const std::string& path, const std::string& reason);

class ShowRecording : public ShowOutput {
 public:
  // The recording ends on the last pause's screen rather than on the exit screen.
  void hold_last_pause() { hold_last_pause_ = true; }

  void frame(uint64_t show_us, const VideoView& view) final;
  void pause_begins(int number, uint64_t show_us, const VideoView& view) final;
  void finished(int status, uint64_t show_us, const VideoView& view) final;

 protected:
  // The screen is SCREEN from SHOW_US on (times never go back; the same time may come twice).
  virtual void show(uint64_t show_us, const ScreenState& screen) = 0;
  // Pause NUMBER begins at SHOW_US (after show() gave its screen).
  virtual void pause(int number, uint64_t show_us) {}
  // The show ended at SHOW_US (after show() gave its last screen): finish the file.
  virtual void end(int status, uint64_t show_us) = 0;

  bool cursor_blinks_ = false;  // the cursor, when shown, blinks with the blinking cells

 private:
  void take(uint64_t show_us, const VideoView& view, bool restart_blink);
  bool phase_at(uint64_t t) const { return ((t - blink_start_) / blink_half_us) % 2 == 0; }
  // A screen kept as it was: a change kept back, or the screen of the last pause.
  struct KeptScreen {
    uint64_t show_us = 0;
    std::array<uint8_t, page_bytes> page{};
    int mode = 3;
    uint8_t cursor[2] = {0, 0};
    void keep(uint64_t t, const VideoView& view);
    VideoView view() const { return VideoView{page, mode, cursor}; }
  };
  void take_held();  // the changes kept back, recorded after all
  ScreenState state(bool blink_on) const;

  std::array<uint8_t, page_bytes> page_{};
  int mode_ = 3;
  CursorSpot cursor_;
  bool started_ = false;
  bool blinking_ = false;     // something on the screen looks different in the off phase
  uint64_t last_us_ = 0;
  uint64_t blink_start_ = 0;  // the start of an on phase
  bool hold_last_pause_ = false;
  bool had_pause_ = false;           // a pause has begun (its screen is pause_screen_)
  bool after_pause_ = false;         // and no change was recorded since
  KeptScreen pause_screen_;          // the screen of the last pause begun
  std::vector<KeptScreen> held_;     // the changes since it, kept back
  bool cut_short_ = false;           // a way out cut the flips short: nothing more is taken
};

// How many changes after a pause a recording that holds the last pause keeps back (4 KB each).
constexpr size_t held_changes_max = 256;
