// --gif FILE: the show as an animated GIF, 720x400, as a VGA monitor showed it.
//
// Frames come from the recording's timeline (output.h): each change of the screen and each
// blink flip. Delays are in the GIF's unit of 10 ms, taken from the clock: a frame starts at its
// time rounded to the nearest unit, so rounding never adds up and the delays total the show's
// length. A frame lasts at least 2 units, the least that web browsers play as written (they
// slow a frame of 0 or 1 unit down to 10): the changes of the 2 units from a frame's start go
// into that frame, so the fast steps of an exploding window (about 11 ms apart) keep their
// pace, every other step showing, and nothing is shown more than one unit early. A delay beyond
// the format's 655.35 s is carried on by frames that repeat one pixel. Only the last frame,
// the screen at the end, may last less. A frame stores only the bounding box of the pixels that changed, over
// the picture left in place ("do not dispose"); a change that changes no pixel adds no frame.
// The file is written as the show goes, one frame behind the clock (a frame's delay is known
// when the next one comes), so memory stays at a few pictures whatever the show's length. It
// plays once and stays on the last screen. As the PNGs, it leaves the cursor out unless asked to
// draw it (then it blinks with the blinking cells). The file has a temporary name in its folder
// until the show ends (whole_file.h): a GIF cut short leaves nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/outputs/output.h"
#include "host/tables/whole_file.h"

struct GifFileType;

class GifOutput : public ShowRecording {
 public:
  // DRAW_CURSOR: draw the cursor where the page shows it. LOOP: the file asks viewers to play it
  // again and again (the NETSCAPE2.0 extension with a count of 0); without it, it plays once.
  GifOutput(std::string path, const PcFont& font, bool draw_cursor = false, bool loop = false);
  ~GifOutput() override;  // an unfinished file is removed

  // The frames are written at SIZE (720x400 unless set); call before open().
  void set_size(const PictureSize& size) { size_ = size; }

  bool open(std::string& error) override;

 protected:
  void show(uint64_t show_us, const ScreenState& screen) override;
  void end(int status, uint64_t show_us) override;

 private:
  void commit();                     // the changes of the open unit become the pending frame
  void write_pending(uint64_t delay);  // writes the pending frame with DELAY units
  bool put_frame(const PixelRect& r, const uint8_t* pixels, int delay);
  void trouble(const std::string& reason);
  void close();
  bool loop_ = false;
  PictureSize size_;
  std::vector<uint8_t> scaled_;  // a frame's pixels at size_

  std::string path_;
  OutputFolder folder_;
  WholeFile whole_;
  GifFileType* gif_ = nullptr;
  ScreenPainter painter_;
  bool draw_cursor_;
  Picture written_;                 // the picture once every committed frame is shown
  bool any_written_ = false;        // false: written_ holds nothing yet
  uint64_t open_unit_ = 0;          // the start of the frame the changes since the last commit
                                    // belong to
  PixelRect open_dirty_;
  bool have_pending_ = false;       // a frame whose delay is not known yet
  uint64_t pending_unit_ = 0;
  PixelRect pending_rect_;
  std::vector<uint8_t> pending_pixels_;
};
