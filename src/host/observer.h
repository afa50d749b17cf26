// Observers of the show: outputs that watch the PC's screen and clock as the show plays.
//
// A recording or a series of pictures is not a second player: it sees page 0 and the time at
// each change, as the terminal does, through the host that drives the PC (ObservedHost). Times
// are microseconds since the show's start on the host's clock — virtual headless, real in a
// terminal — so a recording made headless carries the times it would have shown at.
#pragma once

#include <cstdint>

#include "host/host.h"

class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // The screen as it is at SHOW_US microseconds after the show's start (called when page 0 or
  // the cursor changed, and never with an earlier time than before).
  virtual void frame(uint64_t show_us, const VideoView& view) = 0;
  // Pause NUMBER (from 1) begins at SHOW_US with VIEW on the screen.
  virtual void pause_begins(int number, uint64_t show_us, const VideoView& view) = 0;
  // The show ends with STATUS at SHOW_US with VIEW on the screen (the last call).
  virtual void finished(int status, uint64_t show_us, const VideoView& view) = 0;
};
