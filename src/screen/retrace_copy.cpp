// The copies into and out of video memory. The CGA's retrace-synchronised copy touches video
// memory only while the beam is not drawing, with interrupts off so that no interrupt makes the
// copy miss its retrace; the plain copy serves every other display.
#include "screen/retrace_copy.h"

#include <cstring>

#include "platform/adapter.h"

uint8_t blit_mode = 8;

void retrace_copy_reset() { blit_mode = 8; }

namespace {
constexpr uint8_t beam_drawing_or_vertical = when_drawing | when_vertical_retrace;
constexpr uint8_t any_retrace = when_horizontal_retrace | when_vertical_retrace;
constexpr uint8_t no_vertical_retrace = when_drawing | when_horizontal_retrace;

void copy_word(FarAddr src, FarAddr dst) {
  uint8_t* s = far_bytes(src, 2);
  uint8_t* d = far_bytes(dst, 2);
  if (s && d) {
    d[0] = s[0];
    d[1] = s[1];
  }
}
}  // namespace

void retrace_copy(FarAddr src, FarAddr dst, uint16_t count) {
  const uint16_t words = count / 2;
  if (words == 0) return;
  if (blit_mode == 1) {
    for (uint16_t i = 0; i < words; ++i) {
      disable_interrupts();
      uint8_t s = read_status();
      if (!(s & status_vertical_retrace)) {
        // Let the current horizontal retrace pass, then copy at the start of the next one;
        // a vertical retrace that begins meanwhile is good at once.
        while ((s & status_retrace) && !(s & status_vertical_retrace)) {
          idle_until_status(beam_drawing_or_vertical);
          s = read_status();
        }
        while (!(s & status_retrace)) {
          idle_until_status(any_retrace);
          s = read_status();
        }
      }
      copy_word(far_add(src, uint16_t(2 * i)), far_add(dst, uint16_t(2 * i)));
      enable_interrupts();
    }
    return;
  }
  // Whole block: skip a vertical retrace already under way, then copy in the next one.
  while (read_status() & status_vertical_retrace) idle_until_status(no_vertical_retrace);
  disable_interrupts();
  while (!(read_status() & status_vertical_retrace)) idle_until_status(when_vertical_retrace);
  plain_copy(src, dst, uint16_t(words * 2));
  enable_interrupts();
}

void plain_copy(FarAddr src, FarAddr dst, uint16_t count) {
  uint8_t* s = far_bytes(src, count);
  uint8_t* d = far_bytes(dst, count);
  if (!s || !d || count == 0) return;
  std::memmove(d, s, count);
}
