// The terminal host: real time, the ncurses session, keys from the terminal, and the ways out.
#include "host/terminal/terminal_host.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <poll.h>

#include "host/headless/host_files.h"
#include "host/terminal/tty_screen.h"
#include "host/terminal/terminal_signals.h"

namespace {
constexpr uint64_t frame_us = 10000;       // at most one frame every 10 ms
constexpr uint64_t blink_half_us = 250000;  // blinking cells: a quarter second on, one off
constexpr uint64_t day_us = 86400000000ull;

struct LocalClock {
  time_t second = -1;     // the second the offset below was worked out for
  uint64_t second_of_day = 0;
};
LocalClock local_clock;
}  // namespace

uint64_t local_time_of_day_us(uint64_t* epoch_us) {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec != local_clock.second) {
    // The local time is worked out once a second; within the second it runs on with the clock.
    tm t;
    localtime_r(&ts.tv_sec, &t);
    local_clock.second = ts.tv_sec;
    local_clock.second_of_day = uint64_t(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
  }
  const uint64_t us = uint64_t(ts.tv_nsec) / 1000;
  if (epoch_us) *epoch_us = uint64_t(ts.tv_sec) * 1000000ull + us;
  return (local_clock.second_of_day * 1000000ull + us) % day_us;
}

TerminalHost::TerminalHost(TerminalConfig config) : config_(std::move(config)) {
  power_on_page_.assign(4000, 0);
  for (size_t i = 0; i < power_on_page_.size(); i += 2) {
    power_on_page_[i] = ' ';
    power_on_page_[i + 1] = 0x07;
  }
}

bool TerminalHost::usable(std::string& why) { return tty_usable(why); }

void TerminalHost::powered_on(const VideoView& view) {
  power_on_page_.assign(view.page0.begin(), view.page0.end());
  power_on_cursor_row_ = view.cursor_row();
  power_on_cursor_col_ = view.cursor_col();
  view_ = view;
  have_view_ = true;
}

bool TerminalHost::differs_from_power_on() const {
  const VideoView& view = view_;
  return view.cursor_row() != power_on_cursor_row_ ||
         view.cursor_col() != power_on_cursor_col_ ||
         view.page0.size() != power_on_page_.size() ||
         std::memcmp(view.page0.data(), power_on_page_.data(), power_on_page_.size()) != 0;
}

bool TerminalHost::start_session() {
  if (tty_active()) return true;
  if (failed_) return false;
  signals_install();
  if (!tty_start()) {
    failed_ = true;
    signals_restore();
    std::fprintf(stderr, "winshow: cannot open the terminal; use --headless\n");
    std::exit(2);
  }
  return true;
}

void TerminalHost::show() {
  if (have_view_) tty_present(view_, (now_us_ / blink_half_us) % 2 == 0);
}

void TerminalHost::act_on_signals() {
  signals_acknowledge();
  if (int sig = signals_take_exit()) leave_for_signal(sig);
  if (signals_take_stop()) {
    tty_suspend();
    signals_take_continue();  // the continue that woke us up is already dealt with
  }
  if (signals_take_continue()) tty_take_back();
  if (signals_take_resize()) tty_relayout();
  show();
}

void TerminalHost::restore_terminal() {
  tty_stop();
  signals_restore();
}

void TerminalHost::print_held_output() {
  if (!held_stdout_.empty()) std::fwrite(held_stdout_.data(), 1, held_stdout_.size(), stdout);
  held_stdout_.clear();
  std::fflush(stdout);
  const std::string fit = tty_fit_report();
  if (!fit.empty()) std::fprintf(stderr, "%s\n", fit.c_str());
}

void TerminalHost::leave_for_signal(int sig) {
  restore_terminal();
  print_held_output();
  // End the way the signal would have ended us, so that the caller sees it.
  signal(sig, SIG_DFL);
  raise(sig);
  std::_Exit(128 + sig);
}

uint64_t TerminalHost::time_passes() {
  const uint64_t tod = local_time_of_day_us(&now_us_);
  tod_us_ = tod;
  if (signals_pending()) act_on_signals();
  if (now_us_ - last_look_us_ >= frame_us || now_us_ < last_look_us_) {
    last_look_us_ = now_us_;
    if (tty_active() || (differs_from_power_on() && start_session())) show();
  }
  return tod;
}

void TerminalHost::idle_until(uint64_t tod_us) {
  // Rest on the terminal until just before the deadline; the PC's polling does the rest, so
  // what it reads is what it would have read polling all along.
  constexpr uint64_t margin_us = 200;
  for (;;) {
    const uint64_t tod = local_time_of_day_us(&now_us_);
    uint64_t left = ~uint64_t(0);
    if (tod_us != no_deadline) {
      const uint64_t ahead = tod_us >= tod ? tod_us - tod : tod_us + day_us - tod;
      if (tod_us < tod && tod - tod_us < day_us / 2) return;  // already past
      if (ahead <= margin_us) return;
      left = ahead - margin_us;
    }
    if (tty_active()) {
      if (signals_pending()) {
        act_on_signals();
        return;
      }
      show();  // the latest frame, before resting
      if (tty_input_held()) return;
      if (tty_anything_blinks()) {
        const uint64_t to_flip = blink_half_us - now_us_ % blink_half_us;
        if (to_flip < left) left = to_flip;
      }
    }
    if (left > frame_us * 100) left = frame_us * 100;  // look at signals at least once a second
    timespec ts = {time_t(left / 1000000), long(left % 1000000) * 1000};
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    const int n = ppoll(&p, tty_active() ? 1 : 0, &ts, nullptr);
    if (n > 0) return;  // a key (or the end of the terminal): the PC reads it
    if (n < 0 && signals_pending()) {
      if (tty_active()) act_on_signals();
      return;
    }
  }
}

int TerminalHost::poll_key() {
  if (!tty_active()) return -1;  // nothing is shown yet, so no key is read
  if (signals_pending()) act_on_signals();
  bool may_wait = false;
  for (;;) {
    TerminalKey k = tty_read_key(may_wait);
    switch (k.action) {
      case KeyAction::none: return -1;
      case KeyAction::key: return k.code;
      case KeyAction::suspend:
        tty_suspend();
        signals_take_continue();
        break;
      case KeyAction::resize: tty_relayout(); break;
    }
    show();
    may_wait = false;
  }
}

void TerminalHost::pause_begins(int) {
  if (start_session()) show();
}

HostFile TerminalHost::read_file(const std::string& name) {
  return read_host_file(find_in_dir(config_.dir, name));
}

HostRead TerminalHost::read_file_pieces(const std::string& name, const FilePieces& take) {
  return read_host_file_pieces(find_in_dir(config_.dir, name), take);
}

int TerminalHost::run_program(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = find_in_dir(config_.dir, name);
  struct stat st;
  const bool runnable = !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!runnable || !tty_active()) {
    // Nothing to hand the terminal to, or no session to take it from.
    std::fflush(stdout);
    return spawn_and_wait(path, args);
  }
  show();
  tty_hand_over();
  const int code = spawn_and_wait(path, args);
  // A Ctrl-C or Ctrl-\ typed at the installer was for the installer.
  signals_forget_interrupts();
  if (signals_pending()) {
    signals_acknowledge();
    if (int sig = signals_take_exit()) leave_for_signal(sig);
    signals_take_stop();
    signals_take_continue();
  }
  tty_take_back();
  local_time_of_day_us(&now_us_);
  show();
  return code;
}

void TerminalHost::write_stdout(const std::string& text) {
  if (tty_active()) {
    held_stdout_ += text;  // printed once the terminal is restored, so that it stays visible
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void TerminalHost::finish(int status) {
  if (tty_active()) {
    // The last frame: a show without pauses still ends on its cleared screen.
    local_time_of_day_us(&now_us_);
    show();
    restore_terminal();
  }
  print_held_output();
  std::exit(status);
}
