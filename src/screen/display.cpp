// Which display this is, and attributes that suit it.
#include "screen/display.h"

#include "platform/adapter.h"
#include "platform/video_bios.h"

int16_t display_class = 0;
uint16_t video_segment = 0;

uint16_t detect_display() {
  // A nonzero segment is the mark that detection has run; display_class cannot serve, since 0 is
  // also a real class.
  if (video_segment != 0) return video_segment;
  VideoState vs = get_video_state();
  if (vs.mode == 7) {
    display_class = 7;
    video_segment = 0xB000;
    return video_segment;
  }
  EgaInfo ega = get_ega_info();
  bool answers = ega.memory >= 0 && ega.memory <= 3 && (ega.mono == 0 || ega.mono == 1);
  display_class = answers ? 1 : 0;
  // The video mode overrides the adapter's answer: black-and-white text is class 2 even on an EGA.
  if (vs.mode == 0 || vs.mode == 2) display_class = 2;
  video_segment = 0xB800;
  return video_segment;
}

void map_attr(int16_t& attr) {
  detect_display();
  if (display_class != 2 && display_class != 7) return;
  // For example, 1Eh becomes 0Fh: f goes from 6 to 7, b from 1 to 0, and the intensity bit stays.
  int f = attr & 0x07, i = attr & 0x08, b = (attr >> 4) & 0x07, k = attr & 0x80;
  if (f == 1) {
    b = 0;
    if (display_class == 2) f = 7;
  } else if (f == 7) {
    b = 0;
  } else if (f >= 2) {
    f = 7;
  }
  if (b == 7) f = 0;
  else if (b != 0) b = 0;
  attr = int16_t(f | i | (b << 4) | k);
}

void display_on() {
  if (display_class == 0) write_mode_control(0x29);
}

void display_reset() {
  display_class = 0;
  video_segment = 0;
}
