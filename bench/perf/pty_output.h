// What a program wrote to its terminal, as the perf report counts it.
//
// Visible text: a character that puts ink on the screen — a printable ASCII character other than
// the space, or a UTF-8 character other than the blanks (no-break and other spaces) — written
// outside a control sequence. Everything inside ESC sequences (CSI, OSC, DCS and the other
// strings, charset designations) and every C0 control is not text, so the set-up a program sends
// before it draws (modes, the alternate screen, colours, clearing) does not count.
//
// Frames: output comes in bursts, one per screen update; a burst ends when no byte has come for
// a gap (0.5 ms by default). A program writes an update in one go (curses writes what doupdate
// found at once), and updates come further apart than that, so the number of bursts is the
// number of times the screen changed. Updates closer together than the gap, or read in one go
// when the reader was late, count as one: the count can come out low, never high.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class OutputScan {
 public:
  explicit OutputScan(double frame_gap_s = 0.0005) : gap_s_(frame_gap_s) {}

  // Takes BYTES that were read at time T (seconds since the program was started).
  void feed(const uint8_t* bytes, size_t size, double t);

  size_t bytes() const { return bytes_; }
  // When the first visible character arrived, or -1 when none has.
  double first_text_s() const { return first_text_s_; }
  // The size in bytes of each burst, in order.
  const std::vector<size_t>& frames() const { return frames_; }
  // The index in frames() of the burst that holds the first visible character, or -1.
  int first_text_frame() const { return first_text_frame_; }

 private:
  enum class State { ground, esc, esc_intermediate, csi, string, string_esc };
  bool take(uint8_t b);  // true when B completes a visible character

  double gap_s_;
  size_t bytes_ = 0;
  double first_text_s_ = -1;
  int first_text_frame_ = -1;
  double last_t_ = -1;
  std::vector<size_t> frames_;
  State state_ = State::ground;
  uint32_t code_point_ = 0;  // the UTF-8 character being put together
  int continuation_left_ = 0;
};
