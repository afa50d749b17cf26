// --record FILE.cast: the show as an asciicast v2 recording of an 80x25 terminal.
//
// The recording holds what a 256-colour UTF-8 terminal needs to show the screen: each character
// through the code-page table of cp437.h (never a byte of video memory as it is), the colours and
// attributes of the terminal host (cell_style in terminal_style.h at 256 colours), the blink's
// flips, and the cursor (shown at its place, or hidden when parked). The first event paints the
// whole screen; each later one draws only the cells whose look changed, as runs placed with
// cursor addressing (a gap of up to three unchanged cells in the same colours is written again
// instead), setting only the colours and underline that change, and a change that changes
// nothing on the terminal adds no event. The file
// is written as the show goes; it never leaves the screen it drew, so a player that has finished
// leaves the show's last screen on the terminal.
//
// ncurses cannot write this: it draws only to a terminal it drives itself, at the speed of that
// terminal, and gives no timed record of what it sent.
//
// The file is written under a temporary name in its folder and takes its own name when the show
// ends (whole_file.h), so a cast that could not be finished leaves nothing. So the recording has its own small encoder
// over the same glyph table and the same cell styles as the live terminal.
#pragma once

#include <array>
#include <cstdio>
#include <ctime>
#include <string>

#include "host/outputs/output.h"
#include "host/text_page.h"
#include "host/tables/whole_file.h"

class CastOutput : public ShowRecording {
 public:
  // TIMESTAMP is the header's start time (seconds since 1970); 0 takes SOURCE_DATE_EPOCH from
  // the environment when it is a number, else the time of open(). TITLE, when not empty, is the
  // header's title.
  explicit CastOutput(std::string path, long long timestamp = 0, std::string title = {})
      : path_(std::move(path)), timestamp_(timestamp), title_(std::move(title)) {}
  ~CastOutput() override;  // an unfinished file is removed

  bool open(std::string& error) override;

 protected:
  void show(uint64_t show_us, const ScreenState& screen) override;
  void pause(int number, uint64_t show_us) override;
  void end(int status, uint64_t show_us) override;

 private:
  // What the terminal shows in one cell.
  struct Shown {
    char32_t ch = 0;  // 0: not drawn yet
    short fg = -1, bg = -1;
    bool underline = false;
    bool operator==(const Shown&) const = default;
  };
  bool same_style(const Shown& cell) const;  // the pen already draws in CELL's style
  void put_pen(const Shown& cell);           // sets the pen to CELL's style
  void flush();
  void trouble(const std::string& reason);

  std::string path_;
  long long timestamp_;
  std::string title_;
  OutputFolder folder_;
  WholeFile whole_;
  FILE* file_ = nullptr;
  std::array<Shown, text_page::cells> shown_{};
  // The page, mode and blink phase the cells were last styled from: a cell whose bytes are the
  // same under the same mode and phase looks as it did, so it is not styled again.
  std::array<uint8_t, text_page::page_bytes> styled_page_{};
  int styled_mode_ = -1;
  bool styled_blink_on_ = false;
  CursorSpot cursor_;
  bool cursor_known_ = false;
  Shown pen_;               // the terminal's colours and underline as the events left them
  bool pen_known_ = false;
  std::string text_, line_;  // the event being built, and its JSON line
};

// Appends TEXT to OUT as the body of a JSON string (quotes, backslashes and control characters
// escaped).
void json_escape(const std::string& text, std::string& out);
