// Writing the animation through giflib, one frame behind the clock.
#include "host/outputs/gif_output.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstring>

namespace {
// Show times come in microseconds, so 10000 of them make one delay unit of 10 ms.
constexpr uint64_t unit_us = 10000;     // the GIF's delay unit
constexpr int longest_delay = 65535;    // units one frame can last
// Web browsers show a frame of 0 or 1 unit for 10 units; from 2 units on they keep the time.
constexpr uint64_t shortest_frame = 2;

// Rounds a point in time, not a duration: 14999 us gives unit 1 and 15000 us gives unit 2. Delays
// are differences of such points, so rounding errors don't pile up.
uint64_t unit_of(uint64_t us) { return (us + unit_us / 2) / unit_us; }
}  // namespace

GifOutput::GifOutput(std::string path, const PcFont& font, bool draw_cursor, bool loop)
    : path_(std::move(path)), painter_(font), draw_cursor_(draw_cursor) {
  loop_ = loop;
  // Tells the base class to count a shown cursor as something that blinks, so that its timeline
  // calls show() at the flips even when no cell blinks.
  cursor_blinks_ = draw_cursor;
}

GifOutput::~GifOutput() { close(); }

void GifOutput::close() {
  if (gif_) {
    int err = 0;
    EGifCloseFile(gif_, &err);  // closes the descriptor too
    gif_ = nullptr;
    whole_.descriptor_closed();
  }
  whole_.abandon();
}

// Leaves gif_ null, which is how the callers further up learn that writing has ended.
void GifOutput::trouble(const std::string& reason) {
  report(path_, reason);
  close();
}

bool GifOutput::open(std::string& error) {
  // Opened here rather than by giflib: under a temporary name, never through a link; "-" is
  // standard output, through a descriptor of its own.
  std::string reason;
  if (!whole_.begin_path(folder_, path_, reason)) {
    error = cannot_write(path_, reason);
    return false;
  }
  int err = 0;
  gif_ = EGifOpenFileHandle(whole_.fd(), &err);
  if (!gif_) {
    whole_.abandon();
    error = cannot_write(path_, GifErrorString(err));
    return false;
  }
  // The extensions used here belong to GIF89a, and the version must be set before the screen
  // descriptor, which writes the file's header.
  EGifSetGifVersion(gif_, true);
  GifColorType colours[picture_colours];
  for (int i = 0; i < picture_colours; ++i) {
    const auto& c = picture_palette()[size_t(i)];
    colours[i] = GifColorType{c[0], c[1], c[2]};
  }
  ColorMapObject* map = GifMakeMapObject(picture_colours, colours);
  // giflib keeps its own copy of the colour map, so ours is freed whatever the result. A null map
  // counts as an error.
  int r = map ? EGifPutScreenDesc(gif_, size_.width(), size_.height(), 8, 0, map) : GIF_ERROR;
  GifFreeMapObject(map);
  if (r != GIF_ERROR && loop_) {
    // The application extension browsers read: sub-block 1, a loop count of 0 (for ever).
    static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType forever[] = {1, 0, 0};
    r = EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE);
    if (r != GIF_ERROR) r = EGifPutExtensionBlock(gif_, sizeof netscape, netscape);
    if (r != GIF_ERROR) r = EGifPutExtensionBlock(gif_, sizeof forever, forever);
    if (r != GIF_ERROR) r = EGifPutExtensionTrailer(gif_);
  }
  if (r == GIF_ERROR) {
    error = cannot_write(path_, errno ? std::strerror(errno) : GifErrorString(gif_->Error));
    close();
    return false;
  }
  return true;
}

bool GifOutput::put_frame(const PixelRect& source, const uint8_t* source_pixels, int delay) {
  // At another size, the rectangle and its pixels as they are written.
  PixelRect r = source;
  const uint8_t* pixels = source_pixels;
  if (!size_.plain()) {
    const int sw = source.x1 - source.x0;
    r = PixelRect{source.x0 * size_.scale, size_.first_row(source.y0), source.x1 * size_.scale,
                  size_.first_row(source.y1)};
    const int w = r.x1 - r.x0;
    scaled_.resize(size_t(w) * size_t(r.y1 - r.y0));
    for (int y = r.y0; y < r.y1; ++y) {
      // Each output row looks up its source row, less source.y0 because source_pixels starts at
      // the rectangle's corner. Across, r.x0 is an exact multiple of the scale, so at scale 2
      // output pixels 0 and 1 take from[0], 2 and 3 take from[1].
      const uint8_t* from = source_pixels + size_t(size_.source_row(y) - source.y0) * size_t(sw);
      uint8_t* to = scaled_.data() + size_t(y - r.y0) * size_t(w);
      for (int x = 0; x < w; ++x) to[x] = from[x / size_.scale];
    }
    pixels = scaled_.data();
  }
  GraphicsControlBlock gcb;
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  const int w = r.x1 - r.x0;
  // Cleared so that a value found after a failure comes from these calls; if it is still 0,
  // giflib's own error is reported.
  errno = 0;
  bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR &&
            EGifPutImageDesc(gif_, r.x0, r.y0, w, r.y1 - r.y0, false, nullptr) != GIF_ERROR;
  for (int y = r.y0; ok && y < r.y1; ++y)
    ok = EGifPutLine(gif_, const_cast<uint8_t*>(pixels + size_t(y - r.y0) * w), w) != GIF_ERROR;
  if (!ok) trouble(errno ? std::strerror(errno) : GifErrorString(gif_->Error));
  return ok;
}

// A delay of 150000 units is written as 65535 on the frame itself, then dots of 65535 and 18930.
void GifOutput::write_pending(uint64_t delay) {
  if (!have_pending_ || !gif_) return;
  have_pending_ = false;
  int first = delay > uint64_t(longest_delay) ? longest_delay : int(delay);
  if (!put_frame(pending_rect_, pending_pixels_.data(), first)) return;
  delay -= uint64_t(first);
  // A longer stand: frames that change nothing (one pixel, as it is) carry the rest.
  const PixelRect dot{0, 0, 1, 1};
  // commit() updates written_ only after this call, so the pixel still belongs to the frame being
  // prolonged.
  const uint8_t pixel = written_.row(0)[0];
  while (delay > 0) {
    const int d = delay > uint64_t(longest_delay) ? longest_delay : int(delay);
    if (!put_frame(dot, &pixel, d)) return;
    delay -= uint64_t(d);
  }
}

void GifOutput::commit() {
  if (open_dirty_.empty()) return;
  PixelRect r = open_dirty_;
  open_dirty_ = PixelRect{};
  const Picture& now = painter_.picture();
  if (any_written_) {
    // Shrink to the pixels that differ from what the GIF already shows.
    PixelRect changed;
    for (int y = r.y0; y < r.y1; ++y) {
      const uint8_t* a = now.row(y);
      const uint8_t* b = written_.row(y);
      int x0 = r.x0, x1 = r.x1;
      // Skipping equal rows also guarantees a differing pixel for the two loops below, the second
      // of which has no other bound. With differences at 3 and 6 only, the row shrinks to x0 = 3,
      // x1 = 7.
      if (std::memcmp(a + x0, b + x0, size_t(x1 - x0)) == 0) continue;
      while (x0 < x1 && a[x0] == b[x0]) ++x0;
      while (a[x1 - 1] == b[x1 - 1]) --x1;
      changed.add(PixelRect{x0, y, x1, y + 1});
    }
    r = changed;
    // A change undone within its own frame ends here; the pending frame stays pending and simply
    // lasts longer.
    if (r.empty()) return;
  }
  // Only now is the pending frame's length known. On the first commit nothing is pending and the
  // value is ignored.
  write_pending(open_unit_ - pending_unit_);
  if (!gif_) return;
  const int w = r.x1 - r.x0;
  pending_pixels_.resize(size_t(w) * size_t(r.y1 - r.y0));
  for (int y = r.y0; y < r.y1; ++y) {
    std::memcpy(pending_pixels_.data() + size_t(y - r.y0) * w, now.row(y) + r.x0, size_t(w));
    std::memcpy(written_.row(y) + r.x0, now.row(y) + r.x0, size_t(w));
  }
  pending_rect_ = r;
  pending_unit_ = open_unit_;
  have_pending_ = true;
  any_written_ = true;
}

void GifOutput::show(uint64_t show_us, const ScreenState& screen) {
  if (!gif_) return;
  const uint64_t unit = unit_of(show_us);
  // With a frame open at unit 10, a change at unit 11 joins it, while one at unit 12 closes it and
  // opens the next. The commit must precede the painting below, since it reads the painter's
  // current picture.
  if (unit >= open_unit_ + shortest_frame) {
    commit();
    open_unit_ = unit;
  }
  ScreenState s = screen;
  if (!draw_cursor_) s.cursor = CursorSpot{};
  open_dirty_.add(painter_.paint(s));
}

void GifOutput::end(int, uint64_t show_us) {
  if (!gif_) return;
  commit();
  // The last frame stands until the show's end, so its delay may be 0 or 1 unit.
  write_pending(unit_of(show_us) - pending_unit_);
  if (!gif_) return;
  int err = 0;
  errno = 0;
  // Closing writes the GIF's trailer, so the file may take its own name only if this succeeds. The
  // handle is gone afterwards, hence the error comes from err.
  const int r = EGifCloseFile(gif_, &err);
  gif_ = nullptr;
  whole_.descriptor_closed();
  std::string reason;
  if (r == GIF_ERROR) {
    report(path_, errno ? std::strerror(errno) : GifErrorString(err));
    whole_.abandon();
  } else if (!whole_.commit(reason)) {
    report(path_, reason);
  }
}
