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
#include "host/terminal/terminal_restore.h"
#include "host/terminal/terminal_signals.h"
#include "host/terminal/tty_screen.h"
#include "host/text_page.h"

namespace {
constexpr uint64_t frame_us = 20000;       // at most one frame every 20 ms (50 a second)
constexpr uint64_t blink_half_us = 250000;  // blinking cells: a quarter second on, one off
constexpr uint64_t day_us = 86400000000ull;
// The key that ends a pause before the first shown one: F12, which has no character code, so the
// pause ends as when its time runs out.
constexpr uint16_t pause_skip_key = 0x8600;
// The PC's break keys, which end the program at once wherever it is.
constexpr uint16_t key_ctrl_c = 0x2E03, key_ctrl_break = 0x0000;
// Keys held for the PC at most (a terminal's input buffer holds about as many bytes); more
// typed before the PC looks are lost, as when the BIOS buffer is full, but a break still acts.
constexpr size_t max_typed = 4096;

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
  if (have_view_) tty_present(view_, (now_us_ / blink_half_us) % 2 == 0);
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
  if (!held_stdout_.empty()) std::fwrite(held_stdout_.data(), 1, held_stdout_.size(), stdout);
  held_stdout_.clear();
  std::fflush(stdout);
  if (config_.quiet) return;
  const std::string fit = tty_fit_report();
  if (!fit.empty()) std::fprintf(stderr, "%s\n", fit.c_str());
  print_notes_after_show();
}

void TerminalHost::leave_for_signal(int sig) {
  restore_terminal();
  print_held_output();
  // End the way the signal would have ended us, so that the caller sees it.
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  std::_Exit(128 + sig);
}

uint64_t TerminalHost::clock_time_of_day() {
  return (local_time_of_day_us(&now_us_) + unseen_us_) % day_us;
}

uint64_t TerminalHost::time_passes() {
  const uint64_t tod = pc_time_of_day(clock_time_of_day());
  tod_us_ = tod;
  if (signals_pending()) act_on_signals();
  if (frame_due()) {
    last_look_us_ = now_us_;
    if (tty_active()) take_typed_keys();  // a break or a Ctrl-Z acts at once
    if (tty_active() || (showing() && differs_from_power_on() && start_session())) show();
  }
  return tod;
}

namespace {
// A wake-up this much after the deadline is still in time for what holds at least twice as long.
constexpr uint64_t late_ok_us = 400;
// A rest at least this long shows the latest frame first, whenever the last one was shown.
constexpr uint64_t long_rest_us = 30000;
// How far ahead the PC's clock still is when a rest taken for leading by more than
// terminal_max_lead_us ends: a wake-up that late is absorbed.
constexpr uint64_t min_lead_us = terminal_max_lead_us / 2;

enum class Woken { timeout, input, signal, hang_up };

// How long until the time of day DEADLINE from the time of day NOW (a time before NOW lies in
// the next day); 0 when it has come (it is less than half a day behind).
uint64_t time_until(uint64_t deadline, uint64_t now) {
  if (deadline < now && now - deadline < day_us / 2) return 0;
  return deadline >= now ? deadline - now : deadline + day_us - now;
}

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

uint64_t TerminalHost::count_off_readings(uint64_t count, uint64_t before_tod_us) {
  if (count == 0) return 0;
  // The readings' span, ending at BEFORE_TOD_US at the latest.
  const uint64_t start = pc_time_of_day(clock_time_of_day());
  const uint64_t span_us = count > UINT64_MAX / terminal_reading_ns ? UINT64_MAX : count * terminal_reading_ns / 1000;
  uint64_t deadline = span_us >= day_us ? no_deadline : (start + span_us) % day_us;
  if (before_tod_us != no_deadline &&
      (deadline == no_deadline || time_until(before_tod_us, start) < time_until(deadline, start)))
    deadline = before_tod_us;
  if (deadline == no_deadline) return 0;  // only what ends in time is counted off
  // Time goes on as a wait for the time it ends: the PC's time moves on then, whatever else the
  // host did meanwhile (a frame shown, a key taken).
  idle_until(deadline, 1000000, 0);
  const uint64_t now = pc_time_of_day(clock_time_of_day());
  const uint64_t passed = (now + day_us - start) % day_us;
  // Only readings that come before BEFORE_TOD_US (the rest came late): the PC makes the one that
  // finds it has come.
  uint64_t counted = passed * 1000 / terminal_reading_ns;
  if (before_tod_us != no_deadline) {
    const uint64_t fit = time_until(before_tod_us, start) * 1000 / terminal_reading_ns;
    counted = std::min(counted, fit > 0 ? fit - 1 : 0);
  }
  return std::min(counted, count);
}

bool TerminalHost::frame_due() const {
  return now_us_ - last_look_us_ >= frame_us || now_us_ < last_look_us_;
}

uint64_t TerminalHost::pc_time_of_day(uint64_t tod) const {
  return lead_until_us_ > now_us_ ? (tod + (lead_until_us_ - now_us_)) % day_us : tod;
}

void TerminalHost::idle_until(uint64_t tod_us, uint64_t holds_us, int) {
  // Rest on the terminal until the deadline; what the PC then reads is what it would have read
  // polling all along.
  if (held_key_ >= 0 || !typed_.empty()) return;  // the PC has a key to read
  if (!showing() && tod_us != no_deadline) {
    // Nothing is shown before the first shown pause (a CGA drawing that would keep the terminal
    // black for seconds): what the PC waits for comes at once, its clock moved on to it.
    unseen_us_ += time_until(tod_us, pc_time_of_day(clock_time_of_day()));
    return;
  }
  bool lead_rest = false;
  if (tod_us != no_deadline) {
    // A deadline close at hand, or what passes soon after it comes (a retrace of a line, which a
    // copy in step with the beam waits for at every word): the PC's clock moves to it at once,
    // ahead of the real clock, which catches up in rests taken whenever the lead grows past
    // terminal_max_lead_us. The PC reads what it would have read polling at that moment, and
    // the drawing takes as long as it did, without a core spinning through it.
    const uint64_t ahead = time_until(tod_us, pc_time_of_day(clock_time_of_day()));
    if (ahead == 0) return;  // it has come
    const uint64_t lead = std::max(lead_until_us_, now_us_) + ahead;
    if (lead - now_us_ <= terminal_max_lead_us) {
      lead_until_us_ = lead;
      return;
    }
    if (holds_us < 2 * late_ok_us) {
      // As far ahead as it may go; after the rest the PC looks again, and waits on.
      lead_until_us_ = now_us_ + terminal_max_lead_us;
      lead_rest = true;
    }
  }
  for (;;) {
    const uint64_t tod = clock_time_of_day();
    uint64_t left = no_deadline;
    if (lead_rest) {
      if (lead_until_us_ <= now_us_ + min_lead_us) return;  // caught up enough
      left = lead_until_us_ - now_us_ - min_lead_us;
    } else if (tod_us != no_deadline) {
      const uint64_t ahead = time_until(tod_us, tod);
      if (ahead == 0) return;  // it has come
      // What the PC waits for stands a while once it comes: rest until a little after it, so
      // that a late wake-up still finds it, and the PC need not poll for it at all.
      left = ahead + late_ok_us / 2;
    }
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
        last_look_us_ = now_us_;
        take_typed_keys();
        if (held_key_ >= 0 || !typed_.empty()) return;  // the PC has a key to read
        show();
      }
      if (tty_input_held()) return;
      if (tty_anything_blinks()) {
        const uint64_t to_flip = blink_half_us - now_us_ % blink_half_us;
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
        if (k.action == KeyAction::suspend) tty_suspend();
        if (k.action != KeyAction::key) break;
        if (k.code == key_ctrl_c) leave_for_signal(SIGINT);  // a break, as at a pause
        const int ch = k.code & 0xFF;
        if (ch == 13) play_cut_ = true;
        if (ch == 'q' || ch == 'Q' || ch == 27) finish(0);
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
        if (k.code == key_ctrl_c || k.code == key_ctrl_break) leave_for_signal(SIGINT);
        if (typed_.size() < max_typed) typed_.push_back(k.code);
        continue;
      case KeyAction::suspend:
        tty_suspend();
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
    if (held_key_ < 0) idle_until(no_deadline, 0, 0);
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
  local_time_of_day_us(&now_us_);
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

namespace {
void on_child(int) {}  // only wakes the wait for the installer
}  // namespace

int TerminalHost::run_in_front(const std::string& path, const std::vector<std::string>& args) {
  // While the installer runs, every signal but the crash signals is held back outside the one
  // sleep of the wait, so that none can come between a look at the notes and that sleep; the
  // installer itself starts with the mask as it was. SIGCHLD wakes the wait when the installer
  // ends or stops.
  sigset_t held, before;
  signals_all_but_crash(&held);
  struct sigaction child = {}, saved_child = {};
  child.sa_handler = on_child;
  sigemptyset(&child.sa_mask);
  sigprocmask(SIG_BLOCK, &held, &before);
  sigaction(SIGCHLD, &child, &saved_child);
  const pid_t pid = spawn_program(path, args, &before);
  if (pid >= 0) restore_child_ran();
  const int code = pid < 0 ? -1 : wait_in_front(pid, before);
  sigaction(SIGCHLD, &saved_child, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return code;
}

int TerminalHost::wait_in_front(pid_t pid, const sigset_t& before) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (r == pid && WIFSTOPPED(status)) {
      // The installer stopped (Ctrl-Z at it, or a read from the terminal in the background):
      // the job stops as a whole, so that the shell sees it and takes the terminal.
      const int stop = WSTOPSIG(status);
      if (stop == SIGSTOP) {
        raise(SIGSTOP);
      } else {
        // The default action of the stop signal, which does nothing in an orphaned group.
        struct sigaction dfl = {}, old = {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(stop, &dfl, &old);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, stop);
        raise(stop);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stops here until continued
        sigprocmask(SIG_BLOCK, &only, nullptr);
        sigaction(stop, &old, nullptr);
      }
      // Continued (fg, bg, kill -CONT): the installer goes on too, in front as the job is.
      kill(pid, SIGCONT);
      continue;
    }
    if (r == pid) return exit_code_of(status);
    if (r < 0 && errno != EINTR) return -1;  // not ours to wait for any more
    signals_acknowledge();
    const int sig = signals_take_exit();
    if (sig != 0 && sig != SIGINT && sig != SIGQUIT) {
      // SIGTERM, SIGHUP...: for the installer too. Interrupts typed at the terminal reached it
      // already, as they reach the whole foreground job.
      kill(pid, sig);
      kill(pid, SIGCONT);  // a stopped installer could not act on it
      sigprocmask(SIG_SETMASK, &before, nullptr);
      leave_for_signal(sig);
    }
    sigsuspend(&before);  // the one place where the held signals come through
  }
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
  if (!showing() && !config_.quiet)
    std::fprintf(stderr, "winshow: the show ended after pause %d, before pause %d: nothing was shown\n",
                 pauses_, config_.first_shown_pause);
  if (tty_active()) {
    // The last frame: a show without pauses still ends on its cleared screen. A show quit at the
    // size prompt draws none in the terminal the person would not play it cut in.
    local_time_of_day_us(&now_us_);
    if (play_cut_ || tty_fits()) show();
    restore_terminal();
  }
  print_held_output();
  std::exit(status);
}
