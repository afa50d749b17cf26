// The real emulated PC, started in-process with a headless host, for unit tests.
//
// A test PC resets every module of the system to its power-on state, starts the PC, and on
// destruction frees what is left open and resets again, so tests never see each other's state.
// It is built from its options by name, every option left out keeping its default:
//
//   TestPc pc({.display = Display::cga, .screen = pattern_page()});
//
// The host is the headless host or one derived from it: TestPc drives a HeadlessHost, ProbePc
// (support/probe_pc.h) a host that also watches the screen; both are the one BasicTestPc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/machine.h"

struct TestPcOptions {
  Display display = Display::ega;
  uint16_t dos_paragraphs = 32768;
  std::vector<uint8_t> screen;  // the whole of page 0, or empty for blanks in 07h
  HeadlessConfig host;          // directory, keys per pause, dump directory
};

// Every module of the system back to power-on; windows still open are freed.
void reset_system();

// The floors above the platform that the test binary links, back to power-on, from the top down
// (support/reset_platform.cpp ... reset_player.cpp: one of them is linked into each binary).
void reset_floors_above_platform();

// Resets the system and powers the PC on with OPTIONS, driven by HOST.
void start_test_pc(Host* host, const TestPcOptions& options);

// Page 0 of the display's video memory as it is now.
std::vector<uint8_t> video_page0();

// The cell at (ROW, COL) of page 0: character low byte, attribute high byte.
uint16_t video_cell(int row, int col);

// The characters of row ROW of page 0 from COL, COUNT of them, as a string.
std::string video_text(int row, int col, int count);

// A screen in which every cell differs from its neighbours, so a misplaced copy shows.
std::vector<uint8_t> pattern_page();

template <class HostType>
class BasicTestPc {
 public:
  explicit BasicTestPc(const TestPcOptions& options = {}) : host_(options.host) {
    start_test_pc(&host_, options);
  }
  ~BasicTestPc() { reset_system(); }
  BasicTestPc(const BasicTestPc&) = delete;
  BasicTestPc& operator=(const BasicTestPc&) = delete;

  HostType& host() { return host_; }

  // Page 0 of the display's video memory as it is now.
  std::vector<uint8_t> page0() const { return video_page0(); }

  // The cell at (ROW, COL) of page 0: character low byte, attribute high byte.
  uint16_t cell(int row, int col) const { return video_cell(row, col); }

  // The characters of row ROW of page 0 from COL, COUNT of them, as a string.
  std::string text(int row, int col, int count) const { return video_text(row, col, count); }

 private:
  HostType host_;
};

using TestPc = BasicTestPc<HeadlessHost>;
