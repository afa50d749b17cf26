// Fuzz target: the recording and picture outputs (asciicast, GIF, PNG) fed any screens and times.
//
// The first byte picks the output (the cast, the GIF or the pictures) and whether it draws the
// cursor and, for the GIF, loops. Then comes a series of events, each read from the bytes in
// turn: a kind (frame, pause, or the end), a time step (time_step: from a microsecond to about
// 27 minutes), the video mode, the cursor's row and column, and page 0 itself, as many bytes as
// the input still holds up to 4000 (a short page is what a hostile view could give). The output
// is opened in a scratch directory in memory, told every event, and finished. Beyond the
// sanitizers (no crash, no read or write outside a buffer, no undefined behaviour), what was made
// must be whole and read back: the output may not fail, the cast is a header and one event a
// line at times that never go back, the GIF's blocks are whole up to its trailer, every frame
// inside the picture and its delays adding up to the show's length, and exit.png's chunks are
// whole with their CRCs, 720x400; one input in 16 also has its pixels decoded, the GIF's with
// giflib and the picture's with libpng.
//
// What an input costs is the pictures it makes: every GIF and every PNG begins with a whole
// 720x400 picture, and while the screen blinks a recording makes a frame at every flip, as large
// as the cells that blink. So an input feeds one output (the three watch the show each on its
// own: together they reach nothing that each alone does not), lets the screen blink for 1.5 s
// at the most (blink_budget_us: a longer stand of a blinking screen is cut to it, one of a steady
// screen may last for any time), holds at most 8 events and draws at most one pause picture
// besides exit.png. The paths worth exploring are in the timeline, the blink and the encoders'
// choices, not in the number of pictures; so bounded, the target runs several hundred inputs a
// second.
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
#include "host/outputs/raster.h"
#include "oracles.h"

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

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "outputs_fuzz: %s\n", what.c_str());
  std::abort();
}

std::string read_all(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// The blocks of the GIF BYTES, walked as a reader walks them: the header and the logical screen
// of 720x400 with its colour table, then extensions and images (each inside the picture, its
// compressed data in sub-blocks) up to the trailer, and nothing after it. Gives the delays of
// its graphic control blocks, added up, and counts its images in IMAGES; a finding when the
// file is not whole.
uint64_t walk_gif(const std::string& b, int& images) {
  size_t at = 0;
  const auto need = [&](size_t n) {
    if (at + n > b.size()) finding("the GIF ends part-way");
  };
  const auto u16 = [&](size_t i) { return unsigned(uint8_t(b[i])) | unsigned(uint8_t(b[i + 1])) << 8; };
  const auto sub_blocks = [&] {
    for (;;) {
      need(1);
      const size_t n = uint8_t(b[at++]);
      if (n == 0) return;
      need(n);
      at += n;
    }
  };
  need(13);
  if (b.compare(0, 6, "GIF89a") != 0) finding("no GIF89a header");
  if (u16(6) != 720 || u16(8) != 400) finding("the GIF is not 720x400");
  const uint8_t flags = uint8_t(b[10]);
  at = 13;
  if (flags & 0x80) at += 3u << ((flags & 7) + 1);
  uint64_t delays = 0;
  for (;;) {
    need(1);
    const uint8_t kind = uint8_t(b[at++]);
    if (kind == 0x3B) break;  // the trailer
    if (kind == 0x21) {
      need(1);
      const uint8_t label = uint8_t(b[at++]);
      if (label == 0xF9) {
        need(6);
        if (b[at] != 4) finding("a graphic control block of the wrong size");
        delays += u16(at + 2);
      }
      sub_blocks();
    } else if (kind == 0x2C) {
      need(10);
      const unsigned left = u16(at), top = u16(at + 2), w = u16(at + 4), h = u16(at + 6);
      if (w < 1 || h < 1 || left + w > 720 || top + h > 400) finding("a GIF frame outside the picture");
      ++images;
      const uint8_t image_flags = uint8_t(b[at + 8]);
      at += 9;
      if (image_flags & 0x80) at += 3u << ((image_flags & 7) + 1);
      need(1);
      ++at;  // the LZW code size
      sub_blocks();
    } else {
      finding("a GIF block of no kind");
    }
  }
  if (at != b.size()) finding("bytes after the GIF's trailer");
  return delays;
}

// The GIF at PATH is whole and its delays add up to UNITS (the show's length in 10 ms); with
// DECODE, giflib decodes every frame too.
void check_gif(const std::string& path, uint64_t units, bool decode) {
  const std::string bytes = read_all(path);
  int images = 0;
  const uint64_t delays = walk_gif(bytes, images);
  if (images > 0 && delays != units)
    finding("the GIF's delays add up to " + std::to_string(delays) + " units, not the show's " +
            std::to_string(units));
  if (!decode) return;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) finding(std::string("the GIF does not open: ") + GifErrorString(error));
  if (DGifSlurp(gif) != GIF_OK) finding(std::string("the GIF does not decode: ") + GifErrorString(gif->Error));
  DGifCloseFile(gif, &error);
}

// The chunks of the PNG at PATH, each with its CRC, from the signature through IHDR (720x400)
// to IEND; with DECODE, libpng decodes its pixels too.
void check_png(const std::string& path, bool decode) {
  const std::string b = read_all(path);
  if (b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) finding("exit.png has no PNG signature");
  const auto u32 = [&](size_t i) {
    return uint32_t(uint8_t(b[i])) << 24 | uint32_t(uint8_t(b[i + 1])) << 16 |
           uint32_t(uint8_t(b[i + 2])) << 8 | uint32_t(uint8_t(b[i + 3]));
  };
  size_t at = 8;
  bool first = true, ended = false;
  while (!ended) {
    if (at + 12 > b.size()) finding("exit.png ends part-way");
    const uint32_t n = u32(at);
    if (at + 12 + n > b.size()) finding("exit.png ends inside a chunk");
    const std::string type = b.substr(at + 4, 4);
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(b.data() + at + 4), n + 4));
    if (crc != u32(at + 8 + n)) finding("a chunk of exit.png with a wrong CRC");
    if (first && (type != "IHDR" || u32(at + 8) != 720 || u32(at + 12) != 400)) finding("exit.png is not 720x400");
    first = false;
    ended = type == "IEND";
    at += 12 + n;
  }
  if (at != b.size()) finding("bytes after the end of exit.png");
  if (!decode) return;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) finding("exit.png does not decode: " + std::string(image.message));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) finding("exit.png does not decode whole");
}

// The time step of an event, from two bytes: the top two bits pick the scale (1 us, 64 us,
// 4 ms, 100 ms) of the other fourteen, so that a step may fall within one of the GIF's units
// (10 ms) or its shortest frame, span a few blink flips (a quarter second each), or outlast
// the longest delay of one GIF frame (655.35 s, up to about 27 minutes).
uint64_t time_step(uint16_t bits) {
  static constexpr uint64_t scale_us[4] = {1, 64, 4000, 100000};
  return uint64_t(bits & 0x3FFF) * scale_us[bits >> 14];
}

// While the screen blinks, the recordings draw a frame at each flip, and a frame's cost is its
// size: an input may let the screen blink for this long at the most (six flips), so that a long
// stand costs what a short one does unless nothing blinks.
constexpr uint64_t blink_budget_us = 1500000;

// True when the screen of VIEW looks different in the blink's two phases, as the recordings see
// it: a cell that blinks in its mode, or the cursor where it is drawn.
bool screen_blinks(const VideoView& view, bool draw_cursor) {
  if (draw_cursor && view_cursor(view).shown) return true;
  std::array<uint8_t, page_bytes> cells;
  view_page(view, cells);
  for (size_t i = 1; i < cells.size(); i += 2)
    if (blink_shows(view.mode, cells[i])) return true;
  return false;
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
  // One output an input: they watch the show each on its own, so that two together reach
  // nothing that each alone does not, and each costs a whole first picture.
  const uint8_t which = in.byte();
  const int flags = which / 3;
  const bool draw_cursor = flags & 1;
  std::vector<std::unique_ptr<ShowOutput>> outputs;
  std::string kinds;  // c, g, p: which output each one is
  if (which % 3 == 0) outputs.push_back(std::make_unique<CastOutput>(scratch() + "/show.cast")), kinds += 'c';
  if (which % 3 == 1) outputs.push_back(std::make_unique<GifOutput>(scratch() + "/show.gif", font(), draw_cursor, flags & 2)), kinds += 'g';
  if (which % 3 == 2) outputs.push_back(std::make_unique<PngOutput>(scratch() + "/png", font(), draw_cursor)), kinds += 'p';
  for (auto& o : outputs) {
    std::string error;
    if (!o->open(error)) return 0;
  }
  std::vector<uint8_t> page;
  uint8_t cursor[2] = {};
  uint64_t t = 0;
  int pauses = 0;
  int pictures = 0;
  bool told = false;  // an event came before the end (the first screen seen stands from time 0)
  bool blinking = false;  // the screen told last looks different in the blink's two phases
  uint64_t blink_left = blink_budget_us;
  for (int events = 0; events < 8 && in.more(); ++events) {
    const uint8_t kind = in.byte() % 3;
    uint64_t step = time_step(uint16_t(in.byte() << 8 | in.byte()));
    if (blinking) {
      step = std::min(step, blink_left);
      blink_left -= step;
    }
    t += step;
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
    if (kind == 1) ++pauses;
    blinking = screen_blinks(v, draw_cursor);
    if (!told && kind != 2 && blinking) {
      // The first screen told stands from time 0: the steps before it count as its stand.
      t = std::min(t, blink_left);
      blink_left -= t;
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
      const bool picture = kinds[k] == 'p';
      if (kind == 0 || (picture && pictures >= 1)) outputs[k]->frame(t, v);
      else if (kind == 1) outputs[k]->pause_begins(pauses, t, v);
    }
    if (kind == 1) ++pictures;
    if (kind != 2) told = true;
    if (kind == 2) break;
  }
  VideoView end;
  end.page0 = page;
  end.cursor = cursor;
  for (auto& o : outputs) o->finished(0, t, end);
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (outputs[k]->failed()) finding(std::string("the output ") + kinds[k] + " failed");
    if (kinds[k] == 'c') {
      const std::string problem = oracle::cast_problem(read_all(scratch() + "/show.cast"));
      if (!problem.empty()) finding("the cast is not whole: " + problem);
    }
    // The pixels are decoded for one input in 16 (chosen by its bytes): the blocks and chunks,
    // checked for every input, are what a file cut short or badly put together would break.
    const bool decode = (size + (size ? data[size - 1] : 0)) % 16 == 0;
    if (kinds[k] == 'g') check_gif(scratch() + "/show.gif", told ? (t + 5000) / 10000 : 0, decode);
    if (kinds[k] == 'p') check_png(scratch() + "/png/exit.png", decode);
  }
  return 0;
}
