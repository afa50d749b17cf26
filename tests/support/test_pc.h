// The real emulated PC, started in-process with a headless host, for unit tests.
//
// A TestPc resets every module of the system to its power-on state, starts the PC, and on
// destruction frees what is left open and resets again, so tests never see each other's state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/machine.h"

struct TestPcOptions {
  Display display = Display::ega;
  uint16_t dos_paragraphs = 32768;
  std::vector<uint8_t> screen;  // 4000 bytes of page 0, or empty for blanks in 07h
  HeadlessConfig host;          // directory, keys per pause, dump directory
};

class TestPc {
 public:
  explicit TestPc(TestPcOptions options = {});
  ~TestPc();
  TestPc(const TestPc&) = delete;
  TestPc& operator=(const TestPc&) = delete;

  HeadlessHost& host() { return host_; }

  // Page 0 of the display's video memory as it is now (4000 bytes).
  std::vector<uint8_t> page0() const;

  // The cell at (ROW, COL) of page 0: character low byte, attribute high byte.
  uint16_t cell(int row, int col) const;

  // The characters of row ROW of page 0 from COL, COUNT of them, as a string.
  std::string text(int row, int col, int count) const;

 private:
  HeadlessHost host_;
};

// Every module of the system back to power-on; windows still open are freed.
void reset_system();
