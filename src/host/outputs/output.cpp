// Reporting trouble once, and the timeline of screens with their blink flips.
#include "host/outputs/output.h"

#include <algorithm>
#include <cstdio>

#include "host/tables/shown_text.h"

namespace {
// The blink flips shown between two questions whether a way out waits (two seconds of the show).
constexpr uint64_t flips_between_looks = 8;
}  // namespace

std::string cannot_write(const std::string& path, const std::string& reason) {
  return "winshow: cannot write " + shown_text(path) + ": " + reason;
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
  if (cut_short_) return;
  if (!started_) t = 0;
  if (t < last_us_) t = last_us_;
  // The blink flips while the last screen stood (a long pause has thousands). A way out that
  // waits cuts them short: the recording stands still at the flip it got to, and ends there.
  if (started_ && blinking_) {
    uint64_t flip = blink_start_ + ((last_us_ - blink_start_) / blink_half_us + 1) * blink_half_us;
    for (uint64_t n = 1; flip < t && !failed(); flip += blink_half_us, ++n) {
      if (n % flips_between_looks == 0 && way_out_waiting()) {
        cut_short_ = true;
        last_us_ = flip;
        return;
      }
      show(flip, state(phase_at(flip)));
    }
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

void ShowRecording::KeptScreen::keep(uint64_t t, const VideoView& view) {
  show_us = t;
  page.fill(0);
  std::copy_n(view.page0.begin(), std::min(view.page0.size(), page.size()), page.begin());
  mode = view.mode;
  cursor[0] = uint8_t(view.cursor_col());
  cursor[1] = uint8_t(view.cursor_row());
}

void ShowRecording::take_held() {
  for (const KeptScreen& k : held_) take(k.show_us, k.view(), false);
  held_.clear();
  after_pause_ = false;
}

void ShowRecording::frame(uint64_t show_us, const VideoView& view) {
  if (after_pause_ && held_.size() < held_changes_max) {
    held_.emplace_back().keep(show_us, view);
    return;
  }
  take_held();
  take(show_us, view, false);
}

void ShowRecording::pause_begins(int number, uint64_t show_us, const VideoView& view) {
  take_held();
  take(show_us, view, true);
  if (failed() || cut_short_) return;
  pause(number, last_us_);
  if (hold_last_pause_) {
    pause_screen_.keep(show_us, view);
    had_pause_ = after_pause_ = true;
  }
}

void ShowRecording::finished(int status, uint64_t show_us, const VideoView& view) {
  if (cut_short_) {
    if (!failed()) end(status, last_us_);  // where the flips got to
    return;
  }
  if (had_pause_) {
    // What came after the last pause, when it was kept back, is left out: the recording ends as
    // that pause ended. Else the pause's screen comes back at the end.
    const uint64_t end_us = after_pause_ && !held_.empty() ? held_.front().show_us : show_us;
    held_.clear();
    after_pause_ = false;
    take(end_us, pause_screen_.view(), true);
  } else {
    take(show_us, view, true);
  }
  if (!failed()) end(status, last_us_);
}
