// The terminal host: the emulated PC on the user's terminal, in real time.
//
// Time is the machine's local time of day. Page 0 is shown through the ncurses session of
// tty_screen.h whenever time passes, at most every 10 ms, and always before the PC rests; the
// session starts only once there is something to show (the screen differs from the power-on
// screen, or a pause begins), so a show that ends before that leaves the terminal as it was.
// When the PC says it will only poll until some time, the host sleeps on the terminal until
// then, waking for a key, a signal or a blink of the screen. Keys typed on the terminal go into
// the BIOS key buffer. Text for standard output is held back while the session runs and printed
// once the terminal is restored.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

struct TerminalConfig {
  std::string dir = ".";  // the drive's current directory
};

class TerminalHost : public Host {
 public:
  explicit TerminalHost(TerminalConfig config);

  // Whether standard output's terminal can be driven (known type, cursor addressing), without
  // touching it; false with a reason otherwise.
  static bool usable(std::string& why);

  // The screen the PC shows at power-on; the session starts when the screen differs from it.
  void powered_on(const VideoView& view) override;
  uint64_t time_passes() override;
  int poll_key() override;
  void idle_until(uint64_t tod_us) override;
  void pause_begins(int number) override;
  HostFile read_file(const std::string& name) override;
  HostRead read_file_pieces(const std::string& name, const FilePieces& take) override;
  int run_program(const std::string& name, const std::vector<std::string>& args) override;
  void write_stdout(const std::string& text) override;
  [[noreturn]] void finish(int status) override;

 private:
  bool start_session();
  void show();
  bool differs_from_power_on() const;
  void act_on_signals();
  [[noreturn]] void leave_for_signal(int sig);
  void restore_terminal();
  void print_held_output();

  TerminalConfig config_;
  std::vector<uint8_t> power_on_page_;
  int power_on_cursor_row_ = 0, power_on_cursor_col_ = 0;
  VideoView view_;              // the PC's screen, live
  bool have_view_ = false;
  uint64_t tod_us_ = 0;        // the time of day last handed to the PC
  uint64_t last_look_us_ = 0;  // real time of the last look at the screen
  uint64_t now_us_ = 0;        // real time, microseconds since the epoch
  std::string held_stdout_;
  bool failed_ = false;        // the session could not be started
};

// Local time of day in microseconds since midnight, from the machine's clock.
uint64_t local_time_of_day_us(uint64_t* epoch_us);
