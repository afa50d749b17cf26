// A host with observers: any host, headless or terminal, whose screen and clock are also watched
// by outputs (recordings, pictures).
//
// ObservedHost stands in front of the host that really drives the PC and passes every call on.
// On the way it looks at page 0 and the cursor whenever time has passed (at most once a
// millisecond of the host's clock, and always when a pause begins, before the PC rests, before a
// child program and at the end) and tells its observers of every change with the time since the
// show began. With a first shown pause N, nothing is observed before pause N begins, and the
// show's time counts from that moment. With a longest still time, a screen that stood longer
// than that (a long pause, an installer at work) is told to the observers as having stood that
// long: the times after it are moved back by the rest, as a recorder's idle-time limit does.
// When the inner host ends the program by a signal, the observers are finished first, with what
// was shown until then; while such a way out waits, an observer's long work stops short.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/host.h"
#include "host/observer.h"

class ObservedHost : public Host {
 public:
  // Drives the PC through INNER and shows the show to OBSERVERS (not owned; they must outlive
  // the host) from pause FIRST_SHOWN_PAUSE on (1: from the start). START_TOD_US is the time of
  // day on INNER's clock when the show starts (the headless clock's start, or the local time).
  // MAX_STILL_US (0: no limit) is the longest a screen is told to have stood.
  ObservedHost(std::unique_ptr<Host> inner, std::vector<ScreenObserver*> observers,
               uint64_t start_tod_us, int first_shown_pause = 1, uint64_t max_still_us = 0);

  void powered_on(const VideoView& view) override;
  uint64_t time_passes() override;

  int poll_key() override;
  uint64_t wait(const Wait& wait) override;
  void pause_begins(int number) override;
  HostFile read_file(const std::string& name) override;
  HostRead read_file_pieces(const std::string& name, const FilePieces& take) override;
  int run_program(const std::string& name, const std::vector<std::string>& args) override;
  void write_stdout(const std::string& text) override;
  void output_failed() override { inner_->output_failed(); }
  bool way_out_waiting() override { return inner_->way_out_waiting(); }
  // Finishes the observers (an observer that failed makes the run end with
  // output_failed_status), then the inner host.
  [[noreturn]] void finish(int status) override;

  // The host that drives the PC.
  Host& inner() { return *inner_; }

 private:
  // Tells the observers that the show ends with STATUS (once); an observer that failed is told
  // to the inner host.
  void finish_observers(int status);
  void advance(uint64_t tod_us);
  void look(bool now);
  uint64_t told_us();  // the time to tell the observers of a change now


  std::unique_ptr<Host> inner_;
  std::vector<ScreenObserver*> observers_;
  int first_shown_pause_;
  bool observing_ = false;
  VideoView view_;
  uint64_t tod_us_ = 0;        // the host's time of day last seen
  uint64_t show_us_ = 0;       // time since the show (or its first shown pause) began
  uint64_t looked_us_ = 0;     // show time of the last look
  std::vector<uint8_t> seen_;  // page 0 as last reported
  uint64_t max_still_us_;
  uint64_t told_show_us_ = 0;  // show time of the last change told
  uint64_t cut_us_ = 0;        // how much of the screens' standing still was left out
  int seen_row_ = -1, seen_col_ = -1;
  bool finished_ = false;
};
