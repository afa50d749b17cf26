// Telling text from control sequences in a terminal's output, and cutting it into frames.
#include "pty_output.h"

namespace {
// Blank characters: they put no ink on the screen.
bool is_blank(uint32_t cp) {
  // The range 0x7F to 0xA0 takes in DEL, the C1 controls and the no-break space.
  return cp <= 0x20 || (cp >= 0x7F && cp <= 0xA0) || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200B) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}
}  // namespace

// Counts the burst first, then passes each byte to take, whose state outlives the call, so a
// sequence or character cut between two reads is still recognised. Calls must come in time order,
// as T is compared with that of the previous non-empty call.
void OutputScan::feed(const uint8_t* bytes, size_t size, double t) {
  if (size == 0) return;
  if (frames_.empty() || t - last_t_ > gap_s_) frames_.push_back(0);
  frames_.back() += size;
  last_t_ = t;
  bytes_ += size;
  for (size_t i = 0; i < size; ++i)
    if (take(bytes[i]) && first_text_s_ < 0) {
      first_text_s_ = t;
      first_text_frame_ = int(frames_.size()) - 1;
    }
}

bool OutputScan::take(uint8_t b) {
  // CAN and SUB cancel a sequence; ESC starts a new one from anywhere but inside a string.
  if ((b == 0x18 || b == 0x1A) && state_ != State::ground) {
    state_ = State::ground;
    return false;
  }
  switch (state_) {
    case State::ground:
      if (continuation_left_ > 0) {
        if ((b & 0xC0) == 0x80) {
          // Each continuation byte adds six bits: E2 96 92 goes from 0x2 to 0x96 to 0x2592. Only
          // the last byte can report a visible character.
          code_point_ = (code_point_ << 6) | (b & 0x3F);
          return --continuation_left_ == 0 && !is_blank(code_point_);
        }
        continuation_left_ = 0;  // a broken character: read B afresh
      }
      if (b == 0x1B) {
        state_ = State::esc;
      } else if (b >= 0xC2 && b <= 0xF4) {
        // The lead byte fixes how many continuation bytes follow, and the mask below keeps only
        // its data bits.
        continuation_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
        code_point_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
      } else {
        // Control bytes and stray bytes from 0x7F up also end here and count as not visible.
        return b > 0x20 && b < 0x7F;
      }
      return false;
    case State::esc:
      if (b == '[')
        state_ = State::csi;
      else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_')
        state_ = State::string;
      else if (b >= 0x20 && b <= 0x2F)
        state_ = State::esc_intermediate;
      else if (b != 0x1B)
        state_ = State::ground;
      return false;
    case State::esc_intermediate:
      if (b == 0x1B)
        state_ = State::esc;
      else if (b >= 0x30 && b <= 0x7E)
        state_ = State::ground;
      return false;
    case State::csi:
      if (b == 0x1B)
        state_ = State::esc;
      else if (b >= 0x40 && b <= 0x7E)
        state_ = State::ground;
      return false;
    case State::string:
      if (b == 0x07)
        state_ = State::ground;
      else if (b == 0x1B)
        state_ = State::string_esc;
      return false;
    case State::string_esc:
      // Only ESC and a backslash end the string here; after a second ESC the backslash may still
      // follow.
      state_ = b == '\\' ? State::ground : b == 0x1B ? State::string_esc : State::string;
      return false;
  }
  return false;
}
