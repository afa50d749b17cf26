// Display detection, attribute mapping for black-and-white and monochrome displays, and
// turning the colour adapter's display back on.
//
// The display is detected once per run, on first use: the video mode and whether the adapter
// answers the EGA information query decide display_class and where video memory lies.
#pragma once

#include <cstdint>

// 0 colour text without the EGA service (a CGA), 1 colour text on an EGA or later,
// 2 black-and-white text (mode 0 or 2), 7 monochrome (mode 7). 0 before the first detection.
extern int16_t display_class;

// B800h or B000h once detected; 0 before.
extern uint16_t video_segment;

// The video segment; the first call detects the display.
uint16_t detect_display();

// Rewrites ATTR in place for display classes 2 and 7 (a colour attribute that reads well there);
// leaves it untouched on classes 0 and 1.
void map_attr(int16_t& attr);

// On class 0, writes 29h (80x25 text, display on, blink on) to the mode-control register.
void display_on();

// Forgets the detection (for tests).
void display_reset();
