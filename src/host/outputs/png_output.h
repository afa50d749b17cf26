// --png DIR: a picture of the screen at each pause and at the end of the show.
//
// Pause N gives DIR/NNNN.png (0001.png, ... numbered by the pause's number) and the end gives
// DIR/exit.png: 720x400 palette PNGs drawn as raster.h draws the screen, in the blink's on phase
// (blinking text visible). The cursor is left out, so that a picture shows the page's cells and
// nothing else, unless the output is asked to draw it. The directory is made when
// the output opens, and opened once: each picture is written into it under a temporary name and
// renamed into place when whole (whole_file.h), never through a link in its way. A picture that
// cannot be written is reported once; the later ones are still tried, each being a file of its
// own.
#pragma once

#include <string>

#include "host/outputs/output.h"
#include "host/tables/whole_file.h"

// Writes PIC as a palette PNG at SIZE to the file NAME of FOLDER, whole or not at all; false
// with REASON.
bool write_png(const OutputFolder& folder, const std::string& name, const Picture& pic,
               std::string& reason, const PictureSize& size = {});

class PngOutput : public ShowOutput {
 public:
  // DRAW_CURSOR: draw the cursor where the page shows it.
  PngOutput(std::string dir, const PcFont& font, bool draw_cursor = false)
      : dir_(std::move(dir)), painter_(font), draw_cursor_(draw_cursor) {}

  // The pictures are written at SIZE (720x400 unless set).
  void set_size(const PictureSize& size) { size_ = size; }

  bool open(std::string& error) override;
  void frame(uint64_t show_us, const VideoView& view) override {}
  void pause_begins(int number, uint64_t show_us, const VideoView& view) override;
  void finished(int status, uint64_t show_us, const VideoView& view) override;

 private:
  void picture(const std::string& name, const VideoView& view);

  std::string dir_;
  OutputFolder folder_;
  ScreenPainter painter_;
  bool draw_cursor_;
  PictureSize size_;
};
