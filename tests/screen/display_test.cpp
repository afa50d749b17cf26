// Display detection per adapter, the attribute table for black-and-white and monochrome
// displays, and turning the CGA's display back on.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/adapter.h"
#include "platform/video_bios.h"
#include "screen/display.h"
#include "support/test_pc.h"

namespace {
// map_attr rewrites its argument in place, so the value goes into a 16-bit variable of its own and
// the changed copy is returned. The cast turns 0xFF71 into a negative number, which the high-bits
// cases rely on.
int16_t mapped(int attr) {
  int16_t a = int16_t(attr);
  map_attr(a);
  return a;
}
}  // namespace

TEST(DisplayDetection, ClassAndSegmentPerAdapter) {
  struct Case {
    Display display;
    int16_t cls;
    uint16_t segment;
  } cases[] = {
      {Display::cga, 0, 0xB800},   // mode 3, no EGA service
      {Display::ega, 1, 0xB800},   // mode 3, EGA answers
      {Display::bw, 2, 0xB800},    // mode 2 (EGA answers, still class 2)
      {Display::mono, 7, 0xB000},  // mode 7
  };
  for (const Case& c : cases) {
    TestPc pc({.display = c.display});
    SCOPED_TRACE(int(c.display));
    // Each pass must start from zeros although the pass before left its own results behind. Class
    // 0 is also the CGA's answer, so only a segment of 0 shows that nothing has been detected yet.
    EXPECT_EQ(display_class, 0);
    EXPECT_EQ(video_segment, 0);
    EXPECT_EQ(detect_display(), c.segment);
    EXPECT_EQ(display_class, c.cls);
    EXPECT_EQ(video_segment, c.segment);
  }
}

TEST(DisplayDetection, ModeChangeAfterFirstDetectionGoesUnnoticed) {
  TestPc pc({.display = Display::ega});
  ASSERT_EQ(detect_display(), 0xB800);
  // Mode 7 detected afresh would give segment 0xB000 and class 7; the values of the first
  // detection must stay instead.
  set_video_mode(7);
  EXPECT_EQ(detect_display(), 0xB800);
  EXPECT_EQ(display_class, 1);
}

// No detect_display call comes first, so map_attr itself has to fill in the class and segment
// before it can choose a mapping.
TEST(DisplayDetection, FirstMappingRunsTheDetection) {
  TestPc pc({.display = Display::mono});
  int16_t a = 0x1F;
  map_attr(a);
  EXPECT_EQ(video_segment, 0xB000);
  EXPECT_EQ(display_class, 7);
  EXPECT_EQ(a, 0x0F);
}

// The table: the result by foreground F and background B, intensity and blink passed through.
TEST(AttributeMapping, WholeTableOnBlackAndWhiteAndMonochrome) {
  for (Display d : {Display::bw, Display::mono}) {
    TestPc pc({.display = d});
    detect_display();
    const bool mono = d == Display::mono;
    for (int attr = 0; attr < 256; ++attr) {
      // Attribute 0xF1 splits into f = 1, b = 7 and ik = 0x80; on monochrome the base is 0x01 and
      // the result 0x81, on black-and-white 0x07 and 0x87.
      const int f = attr & 7, b = (attr >> 4) & 7, ik = attr & 0x88;
      int base;
      if (f == 0) base = b == 7 ? 0x70 : 0x00;
      else if (f == 1) base = mono ? 0x01 : 0x07;
      else if (f == 7) base = 0x07;
      else base = b == 7 ? 0x70 : 0x07;
      EXPECT_EQ(mapped(attr), base | ik) << "display " << int(d) << " attribute " << attr;
    }
  }
}

TEST(AttributeMapping, NamedExamplesAndHighBits) {
  struct Case {
    int attr, bw, mono;
  } cases[] = {
      {0x1F, 0x0F, 0x0F}, {0x71, 0x07, 0x01}, {0xF0, 0xF0, 0xF0},
      {0x10, 0x00, 0x00}, {0x4E, 0x0F, 0x0F},
      {0x121F, 0x0F, 0x0F},          // bits 8..15 are cleared
      {int16_t(0xFF71), 0x07, 0x01},  // a negative variable too
  };
  for (Display d : {Display::bw, Display::mono}) {
    TestPc pc({.display = d});
    for (const Case& c : cases)
      EXPECT_EQ(mapped(c.attr), d == Display::mono ? c.mono : c.bw)
          << "display " << int(d) << " attribute " << std::hex << c.attr;
  }
}

// Here bits 8 to 15 survive as well: 0x121F stays 0x121F, where the other two displays reduce it
// to 0x0F.
TEST(AttributeMapping, ColourDisplaysLeaveEveryValueAlone) {
  for (Display d : {Display::cga, Display::ega}) {
    TestPc pc({.display = d});
    for (int attr : {0x00, 0x1F, 0x71, 0x4E, 0xF0, 0x10, 0x121F, int(int16_t(0xFF71)), 0x7FFF})
      EXPECT_EQ(mapped(attr), int16_t(attr)) << "display " << int(d) << " attribute " << attr;
  }
}

TEST(DisplayOn, WritesModeControlOnlyOnClassZero) {
  {  // Before detection the class reads 0: the register is written whatever the adapter.
    TestPc pc({.display = Display::ega});
    display_on();
    EXPECT_EQ(mode_control_writes(), 1);
    EXPECT_EQ(mode_control(), 0x29);
  }
  {
    // The same adapter as in the block above; detection alone makes the difference, by raising the
    // class to 1.
    TestPc pc({.display = Display::ega});
    detect_display();
    display_on();
    EXPECT_EQ(mode_control_writes(), 0);
  }
  {
    TestPc pc({.display = Display::cga});
    detect_display();
    display_on();
    EXPECT_EQ(mode_control_writes(), 1);
    EXPECT_EQ(mode_control(), 0x29);
  }
}
