// Fuzz target: the recording and picture outputs (asciicast, GIF, PNG) fed any screens and times.
//
// The input is a series of events, each read from the bytes in turn: a kind (frame, pause, or the
// end), a time step (up to about ten seconds, so that the blinking a long stand would record
// stays small), the video mode, the cursor's row and column, and page 0 itself, as many bytes as
// the input still holds up to 4000 (a short page is what a hostile view could give). Every
// output is opened in a scratch directory in memory, told every event, and finished; the
// sanitizers and the outputs' own checks are the oracle: no crash, no read or write outside a
// buffer, no undefined behaviour, whatever the screens.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/outputs/cast_output.h"
#include "host/outputs/gif_output.h"
#include "host/outputs/pc_font.h"
#include "host/outputs/png_output.h"

namespace {
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
};

const PcFont& font() {
  static PcFont f;
  static const bool loaded = [] {
    std::string error;
    if (!load_pc_font(pc_font_path(), f, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return true;
  }();
  (void)loaded;
  return f;
}

std::string scratch() {
  static const std::string dir = [] {
    std::string d = "/dev/shm/winshow-outputs-fuzz-" + std::to_string(getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t which = in.byte();
  const bool draw_cursor = which & 8;
  std::vector<std::unique_ptr<ShowOutput>> outputs;
  if (which & 1) outputs.push_back(std::make_unique<CastOutput>(scratch() + "/show.cast"));
  if (which & 2) outputs.push_back(std::make_unique<GifOutput>(scratch() + "/show.gif", font(), draw_cursor));
  if (which & 4) outputs.push_back(std::make_unique<PngOutput>(scratch() + "/png", font(), draw_cursor));
  for (auto& o : outputs) {
    std::string error;
    if (!o->open(error)) return 0;
  }
  std::vector<uint8_t> page;
  uint8_t cursor[2] = {};
  uint64_t t = 0;
  int pauses = 0;
  for (int events = 0; events < 24 && in.more(); ++events) {
    const uint8_t kind = in.byte() % 3;
    t += (uint64_t(in.byte()) << 8 | in.byte()) * 150;  // up to about 9.8 s a step
    const int mode = int(int8_t(in.byte()));
    cursor[1] = in.byte();  // row
    cursor[0] = in.byte();  // column
    const size_t n = std::min<size_t>(4000, size_t(in.byte()) * 16);
    page.resize(std::min(n, page.size() + (in.size - in.at)));
    for (uint8_t& b : page) b = in.byte();
    VideoView v;
    v.page0 = page;
    v.mode = mode;
    v.cursor = cursor;
    for (auto& o : outputs) {
      if (kind == 0) o->frame(t, v);
      else if (kind == 1) o->pause_begins(++pauses, t, v);
    }
    if (kind == 2) break;
  }
  VideoView end;
  end.page0 = page;
  end.cursor = cursor;
  for (auto& o : outputs) o->finished(0, t, end);
  return 0;
}
