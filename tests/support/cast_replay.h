// Reading an asciicast back and replaying it with Debian's asciinema in a real terminal (tmux).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/tmux_pane.h"
#include "support/screen_compare.h"

struct CastEvent {
  uint64_t us = 0;   // the event's time, from its decimal seconds
  std::string kind;  // "o"
  std::string data;  // the JSON string decoded
  std::string line;  // the line as written
};

struct ParsedCast {
  std::string error;  // empty when every line parsed
  int version = 0, width = 0, height = 0;
  long long timestamp = -1;
  std::string header;
  std::vector<CastEvent> events;
};

// Parses the asciicast v2 text CAST: a header object, then one [time, "o", "text"] per line.
ParsedCast parse_cast(const std::string& cast);

// True when tmux and asciinema are both installed.
bool replay_tools_present();

// A tmux pane of 80x25 in which casts are played one after another by `asciinema cat`.
class CastPlayer {
 public:
  CastPlayer();

  // Plays the events of CAST up to US (inclusive) and compares the pane, cell by cell, with
  // WANT shown in video MODE on the 256-colour terminal; gives the differences ("" when none).
  std::string replay_until(const ParsedCast& cast, uint64_t us, const Page& want, int mode);

  // The pane after the last replay.
  TmuxPane& pane() { return *pane_; }

 private:
  std::unique_ptr<TmuxPane> pane_;
  std::string dir_;
  int plays_ = 0;
};

// The differences between the pane's cells SCREEN and page WANT as the terminal host shows it
// in video MODE (a blinking cell may be in either phase); "" when none.
std::string terminal_differences(const TermScreen& screen, const Page& want, int mode);
