// The terminal host: real time, the ncurses session, keys from the terminal, and the ways out.
#include "host/terminal/terminal_host.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <poll.h>

#include "host/system/child_program.h"
#include "host/system/notes.h"
#include "host/terminal/installer_job.h"
#include "host/terminal/terminal_restore.h"
#include "host/terminal/terminal_signals.h"
#include "host/terminal/tty_screen.h"
#include "host/tables/whole_file.h"
#include "host/text_page.h"

namespace {
constexpr uint64_t frame_us = 20000;       // at most one frame every 20 ms (50 a second)
// The key that ends a pause before the first shown one: F12, which has no character code, so the
// pause ends as when its time runs out.
constexpr uint16_t pause_skip_key = 0x8600;
// Keys held for the PC at most (a terminal's input buffer holds about as many bytes); more
// typed before the PC looks are lost, as when the BIOS buffer is full, but a break still acts.
constexpr size_t max_typed = 4096;

}  // namespace

TerminalHost::TerminalHost(TerminalConfig config) : config_(std::move(config)), clock_(config_.clock) {
  power_on_page_.assign(text_page::page_bytes, 0);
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
  agree_on_size();
  return true;
}

void TerminalHost::show() {
  if (have_view_) tty_present(view_, (clock_.now_us() / blink_half_us) % 2 == 0);
}

bool TerminalHost::take_signals() {
  signals_acknowledge();
  if (int sig = signals_take_exit()) leave_for_signal(sig);
  if (signals_take_stop()) {
    tty_suspend();
    signals_take_continue();  // the continue that woke us up is already dealt with
  }
  if (signals_take_continue()) tty_take_back();
  if (!signals_take_resize()) return false;
  tty_relayout();
  return true;
}

void TerminalHost::act_on_signals() {
  if (take_signals()) agree_on_size();
  show();
}

void TerminalHost::restore_terminal() {
  if (tty_active()) {
    tty_stop();
    clear_leftovers();
  }
  signals_restore();
}

void TerminalHost::clear_leftovers() {
  // Mouse tracking, bracketed paste, colours, the character set... that a child may have left.
  std::fflush(stdout);
  restore_clear_leftovers(STDOUT_FILENO);
}

void TerminalHost::print_held_output() {
  std::string reason;
  if (!held_stdout_.empty() && !write_standard_output(held_stdout_, reason)) {
    std::fprintf(stderr, "winshow: cannot write to standard output: %s\n", reason.c_str());
    output_failed_ = true;
  }
  held_stdout_.clear();
  std::fflush(stdout);
  if (config_.quiet) return;
  const std::string fit = tty_fit_report();
  if (!fit.empty()) std::fprintf(stderr, "%s\n", fit.c_str());
  print_notes_after_show();
}

void TerminalHost::tell_leaving(int status) {
  if (!leaving_) return;
  Leaving leaving = std::move(leaving_);
  leaving_ = nullptr;
  leaving(status, clock_.read());
}

void TerminalHost::leave_for_signal(int sig, bool typed) {
  restore_terminal();
  tell_leaving(128 + sig);
  print_held_output();
  // End the way the signal would have ended us, so that the caller sees it.
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  const pid_t job = typed ? tcgetpgrp(STDIN_FILENO) : -1;
  if (job > 0 && job == getpgrp()) kill(-job, sig);  // the script or shell that started us too
  else raise(sig);
  std::_Exit(128 + sig);
}

uint64_t TerminalHost::time_passes() {
  const uint64_t tod = clock_.read();
  if (signals_pending()) act_on_signals();
  if (frame_due()) {
    last_look_us_ = clock_.now_us();
    if (tty_active()) take_typed_keys();  // a break or a Ctrl-Z acts at once
    if (tty_active() || (showing() && differs_from_power_on() && start_session())) show();
  }
  return tod;
}

namespace {
// A rest at least this long shows the latest frame first, whenever the last one was shown.
constexpr uint64_t long_rest_us = 30000;

enum class Woken { timeout, input, signal, hang_up };

// Sleeps up to US microseconds (no_deadline: without end) on the signals' wake-up and, when
// WATCH_INPUT, the terminal; says what ended the sleep.
Woken rest_on_terminal(uint64_t us, bool watch_input) {
  pollfd p[2] = {{watch_input ? STDIN_FILENO : -1, POLLIN, 0}, {signals_wake_fd(), POLLIN, 0}};
  timespec ts = {time_t(us / 1000000), long(us % 1000000) * 1000};
  const int n = ppoll(p, 2, us == no_deadline ? nullptr : &ts, nullptr);
  if (n < 0) return Woken::signal;  // EINTR: a signal whose handler ran
  if (n == 0) return Woken::timeout;
  if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Woken::hang_up;
  if (p[0].revents & POLLIN) return Woken::input;
  return Woken::signal;
}
}  // namespace

uint64_t TerminalHost::rest_through_readings(uint64_t count, uint64_t before_tod_us) {
  // The readings' span, ending at BEFORE_TOD_US at the latest.
  const uint64_t start = clock_.read();
  const uint64_t end = readings_end(count, before_tod_us, start, terminal_reading_ns);
  if (end == no_deadline) return 0;  // only what ends in time is counted off
  // Time goes on as a wait for the time it ends: the PC's time moves on then, whatever else the
  // host did meanwhile (a frame shown, a key taken).
  wait(polled_wait(end, 1000000));
  return readings_counted(count, before_tod_us, start, clock_.read(), terminal_reading_ns);
}

bool TerminalHost::frame_due() const {
  const uint64_t now = clock_.now_us();
  return now - last_look_us_ >= frame_us || now < last_look_us_;
}

uint64_t TerminalHost::wait(const Wait& wait) {
  // A counted wait is rested through for the time its readings stand for. For a polled one the
  // clock says whether the PC's time can be moved to it at once, or what to rest for.
  if (wait.reads) return rest_through_readings(*wait.reads, wait.until_us);
  if (held_key_ >= 0 || !typed_.empty()) return 0;  // the PC has a key to read
  if (!showing() && wait.until_us != no_deadline) {
    // Nothing is shown before the first shown pause (a CGA drawing that would keep the terminal
    // black for seconds): what the PC waits for comes at once, its clock moved on to it.
    clock_.move_on_to(wait.until_us);
    return 0;
  }
  const RestFor rest = clock_.plan(wait);
  if (rest != RestFor::nothing) rest_until(wait, rest);
  return 0;
}

void TerminalHost::rest_until(const Wait& wait, RestFor rest) {
  // Rest on the terminal until the wait is over; what the PC then reads is what it would have
  // read polling all along.
  for (;;) {
    uint64_t left = clock_.rest_left(wait, rest);
    if (left == 0) return;
    const bool live = tty_active();
    if (live) {
      if (signals_pending()) {
        act_on_signals();
        return;
      }
      // The latest frame before a rest that is long enough to be seen; between the short rests
      // of a drawing in step with the retrace, frames come at the pace of time_passes. A look at
      // the screen is a look at the keyboard too, as in time_passes: a break acts at once.
      if (left >= long_rest_us || frame_due()) {
        last_look_us_ = clock_.now_us();
        take_typed_keys();
        if (held_key_ >= 0 || !typed_.empty()) return;  // the PC has a key to read
        show();
      }
      if (tty_input_held()) return;
      if (tty_anything_blinks()) {
        const uint64_t to_flip = blink_half_us - clock_.now_us() % blink_half_us;
        if (to_flip < left) left = to_flip;
      }
    }
    switch (rest_on_terminal(left, live)) {
      case Woken::timeout: break;  // a blink flip, or close to the deadline: look again
      case Woken::input: return;   // a key: the PC reads it
      case Woken::signal:
        if (live && signals_pending()) act_on_signals();
        return;
      case Woken::hang_up: leave_for_signal(SIGHUP);  // the terminal is gone
    }
  }
}

void TerminalHost::agree_on_size() {
  // Nobody loses part of the show without knowing it: until the terminal is large enough, the
  // person is asked (and the PC waits) whether to play it cut or to quit.
  while (!play_cut_ && tty_active() && !tty_fits()) {
    tty_show_size_prompt();
    switch (tty_input_held() ? Woken::input : rest_on_terminal(no_deadline, true)) {
      case Woken::hang_up: leave_for_signal(SIGHUP);
      case Woken::signal:
        if (signals_pending()) take_signals();
        break;
      case Woken::timeout: break;
      case Woken::input: {
        const TerminalKey k = tty_read_key(false);
        if (k.action == KeyAction::hang_up) leave_for_signal(SIGHUP);
        if (k.action == KeyAction::resize) tty_relayout();
        if (k.action == KeyAction::suspend) tty_suspend(true);
        if (k.action != KeyAction::key) break;
        if (k.code == key_ctrl_c) leave_for_signal(SIGINT, true);  // a break, as at a pause
        const int ch = k.code & 0xFF;
        if (ch == 13) play_cut_ = true;
        if (ch == 'q' || ch == 'Q' || ch == 27) {
          // Quit before the show is played: the outputs end whole with what the PC has drawn
          // until now, as after an Escape at a pause (the program, not the PC, ends here).
          tell_leaving(0);
          finish(0);
        }
        break;
      }
    }
  }
}

int TerminalHost::poll_key() {
  if (held_key_ >= 0) {
    const int key = held_key_;
    held_key_ = -1;
    return key;
  }
  return read_terminal_key();
}

int TerminalHost::read_terminal_key() {
  if (!tty_active()) return -1;  // nothing is shown yet, so no key is read
  if (signals_pending()) act_on_signals();
  if (typed_.empty()) take_typed_keys();
  if (typed_.empty()) return -1;
  const int key = typed_.front();
  typed_.pop_front();
  return key;
}

void TerminalHost::take_typed_keys() {
  // Everything the terminal holds now, as the keyboard interrupt would have taken it.
  for (;;) {
    TerminalKey k = tty_read_key(false);
    switch (k.action) {
      case KeyAction::none: return;
      case KeyAction::key:
        if (k.code == key_ctrl_c || k.code == key_ctrl_break) leave_for_signal(SIGINT, true);
        if (typed_.size() < max_typed) typed_.push_back(k.code);
        continue;
      case KeyAction::suspend:
        tty_suspend(true);
        signals_take_continue();
        break;
      case KeyAction::resize:
        tty_relayout();
        agree_on_size();
        break;
      case KeyAction::hang_up: leave_for_signal(SIGHUP);  // whatever SIGHUP's disposition
    }
    show();
  }
}

void TerminalHost::wait_for_key() {
  while (held_key_ < 0) {
    held_key_ = read_terminal_key();
    if (held_key_ < 0) wait(polled_wait());
  }
}

void TerminalHost::pause_begins(int number) {
  pauses_ = number;
  if (!showing()) {
    held_key_ = pause_skip_key;
    return;
  }
  if (start_session()) show();
  if (config_.step && tty_active()) wait_for_key();
}

HostFile TerminalHost::read_file(const std::string& name) {
  return serve_drive_file(*config_.drive, name, config_.encoding);
}

HostRead TerminalHost::read_file_pieces(const std::string& name, const FilePieces& take) {
  return serve_drive_file_pieces(*config_.drive, name, config_.encoding, take);
}

int TerminalHost::run_program(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = find_program(*config_.drive, name);
  struct stat st;
  const bool runnable = !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (!runnable) return spawn_and_wait(path, args);
  if (!tty_active()) {
    // No session to take the terminal from: the installer has it as the shell left it, and the
    // signals are watched for the time of the wait alone.
    std::fflush(stdout);
    const bool had_signals = signals_installed();
    signals_install();
    const int code = run_in_front(path, args);
    after_installer();
    if (!had_signals) signals_restore();
    clear_leftovers();
    return code;
  }
  show();
  tty_hand_over();
  const int code = run_in_front(path, args);
  after_installer();
  clear_leftovers();
  tty_take_back();
  clock_.real_time_of_day();
  show();
  return code;
}

void TerminalHost::after_installer() {
  // A Ctrl-C or Ctrl-\ typed at the installer was for the installer, and a stop and continue
  // while it ran were dealt with by the wait.
  signals_forget_interrupts();
  signals_acknowledge();
  if (int sig = signals_take_exit()) leave_for_signal(sig);
  signals_take_stop();
  signals_take_continue();
}

int TerminalHost::run_in_front(const std::string& path, const std::vector<std::string>& args) {
  const InstallerRun run = run_installer_in_front(path, args);
  if (run.leave_by) leave_for_signal(run.leave_by);
  return run.code;
}

void TerminalHost::write_stdout(const std::string& text) {
  if (tty_active()) {
    held_stdout_ += text;  // printed once the terminal is restored, so that it stays visible
    return;
  }
  std::string reason;
  if (!write_standard_output(text, reason)) {
    std::fprintf(stderr, "winshow: cannot write to standard output: %s\n", reason.c_str());
    output_failed_ = true;
  }
}

void TerminalHost::finish(int status) {
  const bool nothing_shown = !showing();
  if (nothing_shown && !config_.quiet)
    std::fprintf(stderr, "winshow: the show ended after pause %d, before pause %d: nothing was shown\n",
                 pauses_, config_.first_shown_pause);
  if (tty_active()) {
    // The last frame: a show without pauses still ends on its cleared screen. A show quit at the
    // size prompt draws none in the terminal the person would not play it cut in.
    clock_.real_time_of_day();
    if (play_cut_ || tty_fits()) show();
    restore_terminal();
  }
  print_held_output();
  std::exit(output_failed_ ? output_failed_status : nothing_shown ? nothing_shown_status : status);
}
