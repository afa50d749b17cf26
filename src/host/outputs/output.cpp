// Reporting trouble once, and the timeline of screens with their blink flips.
#include "host/outputs/output.h"

#include <algorithm>
#include <cstdio>

std::string cannot_write(const std::string& path, const std::string& reason) {
  return "winshow: cannot write " + path + ": " + reason;
}

void ShowOutput::report(const std::string& path, const std::string& reason) {
  if (failed_) return;
  failed_ = true;
  std::fprintf(stderr, "%s\n", cannot_write(path, reason).c_str());
  std::fflush(stderr);
}

ScreenState ShowRecording::state(bool blink_on) const {
  return ScreenState{page_.data(), mode_, cursor_, blink_on};
}

void ShowRecording::take(uint64_t t, const VideoView& view, bool restart_blink) {
  if (!started_) t = 0;
  if (t < last_us_) t = last_us_;
  // The blink flips while the last screen stood.
  if (started_ && blinking_) {
    uint64_t flip = blink_start_ + ((last_us_ - blink_start_) / blink_half_us + 1) * blink_half_us;
    for (; flip < t && !failed(); flip += blink_half_us) show(flip, state(phase_at(flip)));
  }
  view_page(view, page_);
  mode_ = view.mode;
  cursor_ = view_cursor(view);
  bool blinks = cursor_blinks_ && cursor_.shown;
  for (int i = 1; i < page_bytes && !blinks; i += 2) blinks = blink_shows(mode_, page_[size_t(i)]);
  if (restart_blink || (blinks && !blinking_) || !started_) blink_start_ = t;
  blinking_ = blinks;
  started_ = true;
  last_us_ = t;
  if (!failed()) show(t, state(phase_at(t)));
}

void ShowRecording::frame(uint64_t show_us, const VideoView& view) { take(show_us, view, false); }

void ShowRecording::pause_begins(int number, uint64_t show_us, const VideoView& view) {
  take(show_us, view, true);
  if (!failed()) pause(number, last_us_);
}

void ShowRecording::finished(int status, uint64_t show_us, const VideoView& view) {
  take(show_us, view, true);
  if (!failed()) end(status, last_us_);
}
