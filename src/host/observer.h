// What a watcher of the show sees: the screen and the show's clock, as the host shows them.
//
// A host that has observers calls them whenever page 0 or its cursor changed, when a pause
// begins and when the show ends, with the time since the show started (the virtual clock when
// headless, the real one on a terminal). Observers only read the view; they never touch the PC.
// The recordings and pictures of src/host/outputs are observers. Work of an observer that may
// take long asks now and then whether the host has a way out waiting (a signal caught), and
// stops short when it has: the show's end comes next, and ends the output where it got to.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include "host/host.h"   // VideoView
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // WAITING says whether the host has a way out waiting (by default none ever does).
  void ask_way_out(std::function<bool()> waiting) { way_out_ = std::move(waiting); }
  // The screen as it is at SHOW_US microseconds after the show's start (called when page 0 or
  // the cursor changed, and never with an earlier time than before).
  virtual void frame(uint64_t show_us, const VideoView& view) = 0;
  // Pause NUMBER (from 1) begins at SHOW_US with VIEW on the screen.
  virtual void pause_begins(int number, uint64_t show_us, const VideoView& view) = 0;
  // The show ends with STATUS at SHOW_US with VIEW on the screen (the last call).
  virtual void finished(int status, uint64_t show_us, const VideoView& view) = 0;
  // True when what the observer makes could not be made whole (it said why when it gave up).
  virtual bool failed() const { return false; }

 protected:
  // Whether a way out waits: long work is to stop short.
  bool way_out_waiting() const { return way_out_ && way_out_(); }

 private:
  std::function<bool()> way_out_;
};
