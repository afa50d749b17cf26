// The web host: the emulated PC in a browser page, compiled to WebAssembly, in real time.
//
// The page (page.html) makes one instance of the program for each play and hands it the show: the
// files of its drive as bytes, the PC's font, the display and the first pause to show. The PC's
// clock is the browser's clock as local time of day. Page 0 goes to the page's 720x400 canvas in
// the VGA look of the pictures (raster.h, the same painter), only where it changed, at most once a
// frame (20 ms) while time passes and before every rest; blinking cells and the cursor blink a
// quarter second on, a quarter off, their phase starting anew at each pause, as the pictures
// draw them. The screen's text goes to the page as Unicode too, for reading and copying: at
// each pause and at the end, and at most once a second while the show draws.
//
// The PC's code is one blocking loop; the browser runs it to the host's rest points and then has
// the page back (Asyncify unwinds the stack and rewinds it when the rest ends). When the PC says
// it will only poll until some time, the host rests until then, waking at once for a key or a
// blink of the screen; a wait for what passes soon after it comes (the retrace a CGA copy waits
// for at every word) moves the PC's clock to it at once instead, up to pc_max_lead_us ahead of
// the browser's, which catches up in rests, as the terminal paces such a drawing (the same
// arithmetic and pace, host/system/pc_clock.h). A browser's timers come a millisecond or more
// late, so that pace leads through the vertical retrace too (a millisecond long: a late wake-up
// would miss it, and the copy wait a whole frame more), and its rests end with 4 ms of lead
// left. The readings of a counted wait (a delay loop, a wait for the tick to change) are rested
// through for the time they stand for and counted off, as on the terminal. While the PC
// computes without resting, it still yields to the browser at most every frame in which the
// screen changed, so a drawing is seen as it goes and the page stays alive.
//
// Keys come from the whole page, queued in order until the PC looks at the keyboard; the page
// keeps their number in the PC's memory, so the host knows of them without asking. No program
// runs in a browser: a "*" line's installer cannot be started, and the page is told. The way out
// (finish) shows the last screen, tells the page the status and never returns: the instance rests
// for good, and the page makes a new one to play again.
//
// From a chosen first shown pause on, the pauses before it end at once (each finds a key without a
// character code, as in the terminal) and the waits before it pass at once: the PC's clock runs
// ahead of the browser's by what they skipped, and nothing is shown before that pause begins.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/outputs/output.h"
#include "host/outputs/raster.h"
#include "host/system/drive.h"
#include "host/system/pc_clock.h"

// The time one reading of the clock stands for when the host counts readings off instead of
// letting the PC make them (a counted wait): the terminal's (terminal_reading_ns).
constexpr uint64_t web_reading_ns = 1000;

struct WebConfig {
  std::unique_ptr<Drive> drive;  // the show's files
  PcFont font;                   // the PC's 8x16 glyphs
  int first_shown_pause = 1;     // the pauses before it end at once, unseen
};

class WebHost final : public Host {
 public:
  explicit WebHost(WebConfig config);

  void powered_on(const VideoView& view) override;
  uint64_t time_passes() override;
  int poll_key() override;
  // A polled wait is rested on (or led through, as on the terminal); the readings of a counted
  // one are rested through for the time they stand for, and those that fit counted off.
  uint64_t wait(const Wait& wait) override;
  void pause_begins(int number) override;
  HostFile read_file(const std::string& name) override;
  HostRead read_file_pieces(const std::string& name, const FilePieces& take) override;
  int run_program(const std::string& name, const std::vector<std::string>& args) override;
  void write_stdout(const std::string& text) override;
  [[noreturn]] void finish(int status) override;

 private:
  // The readings of a counted wait of COUNT readings, each before BEFORE_TOD_US the same, that
  // the rest for the time they stand for counts off.
  uint64_t rest_through_readings(uint64_t count, uint64_t before_tod_us);
  // Rests for WAIT, a polled wait, as the clock decided (REST_FOR), until it is over or a key
  // comes; the screen is looked at on the way.
  void rest_until(const Wait& wait, RestFor rest_for);
  bool showing() const { return config_.first_shown_pause <= 1 || pauses_ >= config_.first_shown_pause; }
  bool frame_due() const {
    return clock_.now_us() - last_look_us_ >= frame_us || clock_.now_us() < last_look_us_;
  }
  bool key_waiting() const;
  // Brings the canvas (and, when TEXT_NOW or its time has come, the page's text) to the screen;
  // true when anything was drawn.
  bool look(bool text_now);
  // Hands the page back to the browser for up to US microseconds (no_deadline: until a key);
  // a key typed meanwhile ends the rest at once. The first rest after the canvas is first drawn
  // lasts until the browser has shown it instead.
  void rest(uint64_t us);
  // Tells the page the PC's key words, the first time: before the first rest, or after the one
  // for the first frame, which comes sooner without it (the page holds the keys typed until then).
  void tell_keys();
  void post_text();

  static constexpr uint64_t frame_us = 20000;

  WebConfig config_;
  VideoView view_;
  bool have_view_ = false;
  ScreenPainter painter_;
  // The canvas's pixels as the page takes them, a word each (its bytes red, green, blue, alpha:
  // WebAssembly is little-endian); only what was painted is ever handed over, so the rest is left
  // as it was allocated (no megabyte to fill at the start).
  std::unique_ptr<uint32_t[]> rgba_;
  std::array<uint8_t, page_bytes> page_{};
  std::array<uint8_t, page_bytes> text_page_{};  // page 0 as the page's text last had it
  bool text_stale_ = true;
  bool blinking_ = false;      // something on the screen looks different in the off phase
  bool drawn_ = false;         // the canvas has been drawn on
  bool first_frame_unseen_ = false;  // the first drawing is not yet shown: rest until it is
  bool keys_told_ = false;     // the page has the PC's key words
  PcClock clock_;              // the PC's time of day on the browser's clock, and the lead
  uint64_t last_look_us_ = 0;  // when the screen was last looked at
  uint64_t last_yield_us_ = 0;  // when the page last had the browser
  uint64_t last_text_us_ = 0;  // when the page's text was last brought up to date
  uint64_t blink_start_us_ = 0;  // the start of an on phase of the blink
  int pauses_ = 0;
  int held_key_ = -1;  // a key for the PC that did not come from the page, or -1
  int32_t keys_held_ = 0;  // how many keys the page holds for the PC (the page keeps it)
};

// The show the page hands the program: its drive, font, display and first pause. DISPLAY is
// the display's name as the page gives it (the program tells which display that is).
WebConfig web_config_from_page(std::string& display);
