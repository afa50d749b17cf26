// The terminal host: the emulated PC on the user's terminal, in real time.
//
// Time is the machine's local time of day. Page 0 is shown through the ncurses session of
// tty_screen.h whenever time passes, at most every 20 ms, and before the PC rests for longer
// than a glance (not between the short rests of a drawing paced by the retrace); the session
// starts only once there is something to show (the screen differs from the power-on
// screen, or a pause begins), so a show that ends before that leaves the terminal as it was.
// When the PC says it will only poll until some time, the host sleeps on the terminal until
// then, waking at once for a key, a signal (a resize among them) or a blink of the screen; a
// terminal that went away ends the show as a hang-up does. A wait for what passes soon after it
// comes (a line's retrace, which a copy in step with the beam waits for at every word, or the
// vertical retrace a block waits for), or that is close at hand, moves the PC's clock to it at
// once instead: the PC's clock may run up to 20 ms ahead of the real one, which catches up in
// rests, so such a drawing takes its time without a core spinning through it or a wake-up for
// every character, and a sleep that ends late on a busy machine does not make a copy miss its
// retrace (host/system/pc_clock.h, the web host's pace too). A terminal too small for
// the whole screen is not used without asking: the person makes it larger, plays the show cut,
// or quits. The terminal is looked at once a frame even while the PC does not poll the keyboard,
// as the PC's keyboard interrupt would: a break (Ctrl-C, Ctrl-Break) ends the show at once, by
// SIGINT, and Ctrl-Z suspends it at once; other keys wait, in order, for the PC's next look at
// the keyboard, in the BIOS key buffer. Text for standard output is held back while the session
// runs and printed once the terminal is restored.
//
// From a chosen first shown pause on (--from-pause N), the pauses before it end at once — each
// finds a key without a character code waiting, which ends it as its time running out would —
// and nothing is shown before pause N begins. With step set (--step), every pause that is shown
// waits for a key, whatever its length: the host holds the pause's beginning until a key comes,
// and that key is the one the pause reads.
//
// The installer runs in winshow's process group, the shell's job, so a Ctrl-Z typed at it stops
// both: when the installer stops, winshow stops in the same way, and when it is continued it
// continues the installer too. A termination signal that reaches winshow meanwhile is passed on
// to the installer before winshow restores the terminal and ends by it. Whenever a signal ends
// the program (a Ctrl-C typed, SIGTERM, SIGHUP, the terminal gone...), what watches the show
// (on_leaving: the recordings) is finished first, once the terminal is restored. What the installer left
// on (mouse tracking, colours...) is cleared after it and again at the end.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/system/directory_drive.h"
#include "host/system/show_file.h"
#include "host/terminal/terminal_clock.h"

// The time one reading of the clock stands for when the terminal host counts readings off
// instead of letting the PC make them (a counted wait, see TerminalHost::wait).
constexpr uint64_t terminal_reading_ns = 1000;

struct TerminalConfig {
  std::shared_ptr<const Drive> drive = open_directory_drive(".");  // the show's drive C:
  ShowEncoding encoding = ShowEncoding::cp437;  // how the show file is stored
  int first_shown_pause = 1;  // the pauses before it end at once, unseen
  bool step = false;          // every pause waits for a key
  bool quiet = false;         // no notes after the show on standard error (what did not fit...)
  // Where the real time comes from: the machine's clock (a test's own, to follow the time).
  PcClock::Source clock = local_time_of_day_us;
};

class TerminalHost : public Host {
 public:
  explicit TerminalHost(TerminalConfig config);

  // Whether standard output's terminal can be driven (known type, cursor addressing), without
  // touching it; false with a reason otherwise.
  static bool usable(std::string& why);

  // Whether pause NUMBER (from 1) is shown: it is the first shown pause or a later one.
  bool pause_shown(int number) const { return number >= config_.first_shown_pause; }

  // The first pause that is shown (the config's first_shown_pause).
  int first_shown_pause() const { return config_.first_shown_pause; }

  // The screen the PC shows at power-on; the session starts when the screen differs from it.
  void powered_on(const VideoView& view) override;
  uint64_t time_passes() override;
  int poll_key() override;
  // A polled wait moves the PC's clock on at once or rests on the terminal (pc_clock.h).
  // The terminal's clock moves by itself, so the readings of a counted wait are not counted off
  // at once as the headless host does: the host rests instead for the time they stand for, one
  // reading terminal_reading_ns, up to the wait's time, and counts off those that fit. A delay
  // loop timed by the readings of a tick (the exploding animation's) then takes the time it took
  // when the PC spun through them, without a core spinning.
  uint64_t wait(const Wait& wait) override;
  void pause_begins(int number) override;
  HostFile read_file(const std::string& name) override;
  HostRead read_file_pieces(const std::string& name, const FilePieces& take) override;
  int run_program(const std::string& name, const std::vector<std::string>& args) override;
  void write_stdout(const std::string& text) override;
  void output_failed() override { output_failed_ = true; }
  void on_leaving(Leaving leaving) override { leaving_ = std::move(leaving); }
  [[noreturn]] void finish(int status) override;

 private:
  bool start_session();
  bool showing() const { return config_.first_shown_pause <= 1 || pause_shown(pauses_); }
  int read_terminal_key();
  void wait_for_key();
  void show();
  bool differs_from_power_on() const;
  // Acts on the signals that came: an exit signal ends the show, a stop suspends it, a continue
  // takes the terminal back; true when the terminal was resized (and the layout made anew).
  bool take_signals();
  // take_signals, then the size agreed on again after a resize, and the screen shown.
  void act_on_signals();
  void agree_on_size();
  // Ends the program by SIG once the terminal is restored; TYPED: a break typed at the terminal,
  // which ends the whole foreground job as the terminal's own key would.
  [[noreturn]] void leave_for_signal(int sig, bool typed = false);
  // Tells whoever asked (on_leaving) that the program ends with STATUS on the host's own
  // account, once; the outputs end whole so.
  void tell_leaving(int status);
  void take_typed_keys();
  // The rest through COUNT readings of a counted wait, up to BEFORE_TOD_US; how many it made.
  uint64_t rest_through_readings(uint64_t count, uint64_t before_tod_us);
  // The rest for WAIT that the clock decided: on the terminal, until it is over, a key comes,
  // or a signal; the screen is shown and the keyboard looked at meanwhile.
  void rest_until(const Wait& wait, RestFor rest);
  // The installer in winshow's job (installer_job.h); a signal that came meanwhile ends winshow.
  int run_in_front(const std::string& path, const std::vector<std::string>& args);
  void after_installer();
  void clear_leftovers();
  void restore_terminal();
  // Whether a frame's time has passed since the last look at the screen and the keyboard.
  bool frame_due() const;
  void print_held_output();

  TerminalConfig config_;
  std::vector<uint8_t> power_on_page_;
  int power_on_cursor_row_ = 0, power_on_cursor_col_ = 0;
  VideoView view_;              // the PC's screen, live
  bool have_view_ = false;
  PcClock clock_;               // the PC's time of day, real time and the lead (config_.clock)
  uint64_t last_look_us_ = 0;  // real time of the last look at the screen (as clock_.now_us())
  std::string held_stdout_;
  std::deque<uint16_t> typed_;  // keys read from the terminal that the PC has not taken yet
  bool failed_ = false;        // the session could not be started
  int pauses_ = 0;             // pauses begun so far
  int held_key_ = -1;          // a key for the PC that did not come from the terminal, or -1
  bool play_cut_ = false;      // the person chose to play the show in a terminal too small
  bool output_failed_ = false;  // an output could not be written whole
  Leaving leaving_;             // told first when a signal or the size prompt ends the program
};
