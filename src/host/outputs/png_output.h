// --png DIR: a picture of the screen at each pause and at the end of the show.
//
// Pause N gives DIR/NNNN.png (0001.png, ... numbered by the pause's number) and the end gives
// DIR/exit.png: 720x400 palette PNGs drawn as raster.h draws the screen, in the blink's on phase
// (blinking text visible) with the cursor where the page shows it. The directory is made when
// the output opens. A picture that cannot be written is reported once; the later ones are still
// tried, each being a file of its own.
#pragma once

#include <string>

#include "host/outputs/output.h"

// Writes PIC as a palette PNG to PATH; false with REASON.
bool write_png(const std::string& path, const Picture& pic, std::string& reason);

class PngOutput : public ShowOutput {
 public:
  PngOutput(std::string dir, const PcFont& font) : dir_(std::move(dir)), painter_(font) {}

  bool open(std::string& error) override;
  void frame(uint64_t show_us, const VideoView& view) override {}
  void pause_begins(int number, uint64_t show_us, const VideoView& view) override;
  void finished(int status, uint64_t show_us, const VideoView& view) override;

 private:
  void picture(const std::string& name, const VideoView& view);

  std::string dir_;
  ScreenPainter painter_;
};
