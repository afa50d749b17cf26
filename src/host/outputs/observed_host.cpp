// Passing calls on to the host that drives the PC, and reporting the screen to observers.
#include "host/outputs/observed_host.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr uint64_t look_every_us = 1000;  // a finer grain than any animation of the show
constexpr uint64_t shortest_rest_us = 200;  // waits up to this long are polled out
}  // namespace

ObservedHost::ObservedHost(std::unique_ptr<Host> inner, std::vector<ScreenObserver*> observers,
                           uint64_t start_tod_us, int first_shown_pause, uint64_t max_still_us)
    : inner_(std::move(inner)),
      observers_(std::move(observers)),
      first_shown_pause_(first_shown_pause),
      observing_(first_shown_pause <= 1),
      tod_us_(start_tod_us % day_us),
      max_still_us_(max_still_us) {
  inner_->on_leaving([this](int status, uint64_t tod_us) {
    advance(tod_us);
    finish_observers(status);
  });
  for (ScreenObserver* o : observers_) o->ask_way_out([this] { return inner_->way_out_waiting(); });
}

uint64_t ObservedHost::told_us() {
  if (max_still_us_ && show_us_ - told_show_us_ > max_still_us_)
    cut_us_ += show_us_ - told_show_us_ - max_still_us_;
  told_show_us_ = show_us_;
  return show_us_ - cut_us_;
}

void ObservedHost::powered_on(const VideoView& view) {
  view_ = view;
  inner_->powered_on(view);
}

void ObservedHost::advance(uint64_t tod_us) {
  // The show's time runs on from reading to reading, across midnight too.
  show_us_ += (tod_us + day_us - tod_us_) % day_us;
  tod_us_ = tod_us;
}

void ObservedHost::look(bool now) {
  if (!observing_ || observers_.empty()) return;
  if (!now && !seen_.empty() && show_us_ - looked_us_ < look_every_us) return;
  looked_us_ = show_us_;
  const bool same = seen_.size() == view_.page0.size() && seen_row_ == view_.cursor_row() &&
                    seen_col_ == view_.cursor_col() &&
                    (seen_.empty() ||
                     std::memcmp(seen_.data(), view_.page0.data(), seen_.size()) == 0);
  if (same) return;
  seen_.assign(view_.page0.begin(), view_.page0.end());
  seen_row_ = view_.cursor_row();
  seen_col_ = view_.cursor_col();
  const uint64_t t = told_us();
  for (ScreenObserver* o : observers_) o->frame(t, view_);
}

uint64_t ObservedHost::time_passes() {
  const uint64_t tod = inner_->time_passes();
  advance(tod);
  look(false);
  return tod;
}

int ObservedHost::poll_key() { return inner_->poll_key(); }

uint64_t ObservedHost::wait(const Wait& wait) {
  // A counted wait is read out by the PC: the observers look at the screen as the readings come,
  // one by one. What was drawn before the PC rests is shown from now on. A wait within a line of
  // the beam (a copy in step with the retrace waits so for every word) is no rest, and the PC
  // polls it out.
  if (wait.reads) return 0;
  const uint64_t ahead = (wait.until_us + day_us - tod_us_) % day_us;
  if (wait.until_us != no_deadline && ahead <= shortest_rest_us) return 0;
  look(true);
  return inner_->wait(wait);
}

void ObservedHost::pause_begins(int number) {
  inner_->pause_begins(number);
  if (!observing_ && number >= first_shown_pause_) {
    observing_ = true;
    show_us_ = 0;  // the show, as observed, begins here
    told_show_us_ = cut_us_ = 0;
  }
  if (!observing_) return;
  look(true);
  const uint64_t t = told_us();
  for (ScreenObserver* o : observers_) o->pause_begins(number, t, view_);
}

HostFile ObservedHost::read_file(const std::string& name) { return inner_->read_file(name); }

HostRead ObservedHost::read_file_pieces(const std::string& name, const FilePieces& take) {
  return inner_->read_file_pieces(name, take);
}

int ObservedHost::run_program(const std::string& name, const std::vector<std::string>& args) {
  look(true);
  return inner_->run_program(name, args);
}

void ObservedHost::write_stdout(const std::string& text) { inner_->write_stdout(text); }

void ObservedHost::finish_observers(int status) {
  if (finished_) return;
  finished_ = true;
  if (observing_) {
    look(true);
    const uint64_t t = told_us();
    for (ScreenObserver* o : observers_) o->finished(status, t, view_);
  }
  for (ScreenObserver* o : observers_)
    if (o->failed()) inner_->output_failed();
}

void ObservedHost::finish(int status) {
  finish_observers(status);
  inner_->finish(status);
  std::abort();  // a host's finish never returns
}
