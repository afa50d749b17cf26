// A show played by the real headless PC with outputs watching it, as a host with observers
// would run them.
//
// The show runs in a child process (the program ends through the host's finish, as it does in
// winshow), on the virtual clock; the host calls the observers at every moment time passes and
// the screen (page 0, the mode or the cursor) differs from the last one seen, at each pause and
// at the end. What the observers were told comes back as the show's timeline, and the dumps of
// the headless host are written next to it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/outputs/output.h"
#include "platform/machine.h"
#include "support/screen_compare.h"

struct SeenPause {
  uint64_t us = 0;
  CursorSpot cursor;
};

struct ShowTimeline {
  bool ran = false;            // false: the child did not report (it crashed)
  std::string err;             // what the child wrote on standard error
  int status = -1;
  std::vector<uint64_t> frames;  // the times of frame() calls
  std::map<int, SeenPause> pauses;
  uint64_t end_us = 0;
  CursorSpot end_cursor;
  std::string dumps;           // the dump directory (NNNN.bin, exit.bin)
};

struct ShowToPlay {
  std::string dir;                            // the show's folder (install.win)
  Display display = Display::ega;
  std::map<int, std::vector<uint16_t>> keys;  // per pause
  std::string work;                           // a scratch directory for the dumps and timeline
};

using OutputMaker = std::function<std::vector<std::unique_ptr<ShowOutput>>()>;

// Plays SHOW with the outputs MAKE gives (made and opened in the child; a failing open ends it
// with status 2 and the message on standard error).
ShowTimeline observe_show(const ShowToPlay& show, const OutputMaker& make);

// The golden shows of tests/golden/shows (sorted), and the displays they are played on.
std::vector<std::string> golden_shows();
extern const char* const golden_displays[4];
Display display_named(const std::string& name);

// Golden show SHOW to play on DISPLAY, with its keys, in a fresh scratch directory.
ShowToPlay golden_show(const std::string& show, const std::string& display);

// The reviewed dump NAME ("0001.bin", "exit.bin") of golden show SHOW on DISPLAY.
Page golden_dump(const std::string& show, const std::string& display, const std::string& name);

// The PC font, loaded once (the test fails when it cannot be).
const PcFont& test_font();
