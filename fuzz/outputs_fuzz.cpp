// Fuzz target: the recording and picture outputs (asciicast, GIF, PNG) fed any screens and times.
//
// The input is a series of events, each read from the bytes in turn: a kind (frame, pause, or the
// end), a time step (up to about ten seconds, so that the blinking a long stand would record
// stays small), the video mode, the cursor's row and column, and page 0 itself, as many bytes as
// the input still holds up to 4000 (a short page is what a hostile view could give). Every
// output is opened in a scratch directory in memory, told every event, and finished. Beyond the
// sanitizers (no crash, no read or write outside a buffer, no undefined behaviour), what was made
// must be whole and read back: no output may fail, the cast is a header and one event a line at
// times that never go back, the GIF decodes with giflib as 720x400 frames inside the picture
// whose delays add up to the show's length, and exit.png decodes with libpng as 720x400.
//
// An input holds at most 8 events and draws at most two pause pictures: the paths worth
// exploring are in the timeline, the blink and the encoders' choices, not in the number of
// pictures, and a few keep the target fast (several hundred inputs a second).
#include <gif_lib.h>
#include <png.h>
#include <zlib.h>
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
  std::string kinds;  // c, g, p: which output each one is
  if (which & 1) outputs.push_back(std::make_unique<CastOutput>(scratch() + "/show.cast")), kinds += 'c';
  if (which & 2) outputs.push_back(std::make_unique<GifOutput>(scratch() + "/show.gif", font(), draw_cursor, which & 16)), kinds += 'g';
  if (which & 4) outputs.push_back(std::make_unique<PngOutput>(scratch() + "/png", font(), draw_cursor)), kinds += 'p';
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
  for (int events = 0; events < 8 && in.more(); ++events) {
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
    if (kind == 1) ++pauses;
    for (size_t k = 0; k < outputs.size(); ++k) {
      const bool picture = kinds[k] == 'p';
      if (kind == 0 || (picture && pictures >= 2)) outputs[k]->frame(t, v);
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
