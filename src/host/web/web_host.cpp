// The web host: the browser's clock, the page's keys and canvas, rests that give the page back.
//
// Everything the host asks of the page goes through the js_ functions below, which work on the
// play's session object that the page gave the instance (Module.session): its key queue, its
// wake-up, its canvas and what it is told (pauses, notes, the text, the end). A session the page
// has left (a restart, a jump) is dead: its rests never wake again.
#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

#include "host/system/memory_drive.h"
#include "host/tables/cp437.h"
#include "host/tables/pc_keys.h"

namespace {
// The key that ends a pause before the first shown one: F12, which has no character code, so the
// pause ends as when its time runs out.
constexpr uint16_t pause_skip_key = 0x8600;
// A rest at least this long shows the latest frame first, whenever the last one was shown.
constexpr uint64_t long_rest_us = 30000;
// The page's text follows the screen at most this often while the show draws (and at once at a
// pause and at the end).
constexpr uint64_t text_every_us = 1000000;
// A computing PC gives the page back at least this often.
constexpr uint64_t yield_every_us = 100000;

// The pictures' palette as the canvas's pixels: red, green, blue and an opaque alpha, the bytes of
// a word from the lowest (WebAssembly is little-endian), so that a pixel is one store.
const std::array<uint32_t, picture_colours> canvas_palette = [] {
  std::array<uint32_t, picture_colours> words{};
  for (size_t i = 0; i < words.size(); ++i) {
    const auto& c = picture_palette()[i];
    words[i] = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | 0xFF000000u;
  }
  return words;
}();
}  // namespace

// The browser's clock: milliseconds since the page's time origin (the start of its navigation),
// which is EPOCH_MS milliseconds after the epoch; the local second of the day of the epoch's
// second SECOND (a Date is dear: the host asks once a second).
EM_JS(double, js_now_ms, (), { return performance.now(); });
EM_JS(double, js_origin_ms, (), { return performance.timeOrigin; });
EM_JS(int, js_second_of_day, (double second), {
  var d = new Date(second * 1000);
  return (d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds();
});

// The page keeps the number of keys it holds for the PC at COUNT, in the PC's memory, so that the
// host sees it without asking (it looks before every rest and at every wait of a drawing).
EM_JS(void, js_watch_keys, (int32_t* count), {
  var s = Module.session;
  s.keysHeld = function () { HEAP32[count >> 2] = s.keys.length; };
  s.keysHeld();
});

// The next key the page holds for the PC, or -1.
EM_JS(int, js_take_key, (), {
  var s = Module.session, key = s.keys.length ? s.keys.shift() : -1;
  s.keysHeld();
  return key;
});

// Gives the page back to the browser for MS milliseconds (-1: until a key; -2: until the browser
// has drawn the next frame, or 50 ms at most), or until a key comes; a dead session never comes
// back.
EM_JS(void, js_rest, (double ms), {
  return Asyncify.handleSleep(function(wakeUp) {
    var s = Module.session;
    if (s.dead) return;
    var done = false;
    var wake = function() {
      if (done) return;
      done = true;
      clearTimeout(s.timer);
      s.wake = null;
      if (!s.dead) wakeUp();
    };
    if (ms > 0 && s.keys.length) ms = 0;
    if (ms >= 4) {
      s.wake = wake;
      s.timer = setTimeout(wake, ms);
    } else if (ms >= 1) {
      // The PC goes on in a message, not in the timer's task: timers set from a timer's task
      // are held back to 4 ms once they nest.
      s.wake = wake;
      s.timer = setTimeout(function() {
        s.channel.port1.onmessage = wake;
        s.channel.port2.postMessage(0);
      }, ms);
    } else if (ms >= 0) {
      // A yield: a message comes back sooner than a timer, which the browser holds back to 4 ms
      // once timers nest.
      s.wake = wake;
      s.channel.port1.onmessage = wake;
      s.channel.port2.postMessage(0);
    } else if (ms < -1.5) {
      // Woken after the frame, so that the browser draws it before the PC goes on; a page the
      // browser does not draw (one out of sight) goes on after 50 ms.
      s.wake = wake;
      s.timer = setTimeout(wake, 50);
      requestAnimationFrame(function() {
        s.channel.port1.onmessage = wake;
        s.channel.port2.postMessage(0);
      });
    } else {
      s.wake = wake;
    }
  });
});

// Rests for good: the way out of a play.
EM_JS(void, js_stop, (), {
  return Asyncify.handleSleep(function(wakeUp) { Module.session.wake = null; });
});

// Draws the rectangle [X0, X1) x [Y0, Y1) of the 720x400 RGBA picture at RGBA on the canvas.
EM_JS(void, js_blit, (const uint8_t* rgba, int x0, int y0, int x1, int y1), {
  var s = Module.session;
  var img = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 720 * 400 * 4), 720, 400);
  s.ctx.putImageData(img, 0, 0, x0, y0, x1 - x0, y1 - y0);
  if (!s.drawn) {
    s.drawn = true;
    s.onFirstFrame();
  }
});

// What the page is told: a pause begins, a note for beside the screen, the screen's text, the end.
EM_JS(void, js_pause, (int number), { Module.session.onPause(number); });
EM_JS(void, js_note, (const char* text), { Module.session.onNote(UTF8ToString(text)); });
EM_JS(void, js_text, (const char* text), { Module.session.onText(UTF8ToString(text)); });
EM_JS(void, js_ended, (int status), { Module.session.onEnd(status); });
EM_JS(void, js_keys, (const char* table), { Module.session.onKeys(JSON.parse(UTF8ToString(table))); });

// The show the page holds: its files, font, display and first shown pause.
EM_JS(int, js_file_count, (), { return Module.show.files.length; });
EM_JS(int, js_file_name_bytes, (int i), { return lengthBytesUTF8(Module.show.files[i].name) + 1; });
EM_JS(int, js_file_bytes, (int i), { return Module.show.files[i].bytes.length; });
EM_JS(void, js_file_copy, (int i, char* name, int name_room, uint8_t* to), {
  var f = Module.show.files[i];
  stringToUTF8(f.name, name, name_room);
  HEAPU8.set(f.bytes, to);
});
EM_JS(int, js_font_copy, (uint8_t* to, int room), {
  var font = Module.show.font;
  if (font.length > room) return -1;
  HEAPU8.set(font, to);
  return font.length;
});
// The display the page names (Module.show.display), as UTF-8 with its 0: its size, and a copy.
EM_JS(int, js_display_bytes, (), {
  var d = Module.show.display;
  return typeof d === "string" ? lengthBytesUTF8(d) + 1 : 1;
});
EM_JS(void, js_display_copy, (char* to, int room), {
  var d = Module.show.display;
  stringToUTF8(typeof d === "string" ? d : "", to, room);
});
EM_JS(int, js_first_shown_pause, (), { return Module.show.firstShownPause | 0; });

namespace {
// The browser's clock as the PC's clock reads it: the epoch time it started from (the page's
// time origin) and the local second of the day of the second last read.
struct BrowserClock {
  uint64_t origin_us = ~uint64_t(0);
  uint64_t second = ~uint64_t(0);
  uint64_t second_of_day = 0;
};
BrowserClock browser_clock;

// The browser's local time of day in microseconds since midnight; the time since the epoch in
// EPOCH_US when it is given.
uint64_t browser_time_of_day_us(uint64_t* epoch_us) {
  if (browser_clock.origin_us == ~uint64_t(0))
    browser_clock.origin_us = uint64_t(js_origin_ms() * 1000.0);
  const uint64_t now = browser_clock.origin_us + uint64_t(js_now_ms() * 1000.0);
  const uint64_t second = now / 1000000;
  if (second != browser_clock.second) {
    browser_clock.second = second;
    browser_clock.second_of_day = uint64_t(js_second_of_day(double(second)));
  }
  if (epoch_us) *epoch_us = now;
  return browser_clock.second_of_day * 1000000 + now % 1000000;
}

// The page's names of keys (KeyboardEvent.key) and the PC's names of them.
constexpr std::pair<const char*, const char*> named_keys[] = {
    {"Escape", "Esc"}, {"Enter", "Enter"}, {"Tab", "Tab"}, {"Backspace", "Backspace"},
    {"ArrowUp", "Up"}, {"ArrowDown", "Down"}, {"ArrowLeft", "Left"}, {"ArrowRight", "Right"},
    {"Home", "Home"}, {"End", "End"}, {"PageUp", "PageUp"}, {"PageDown", "PageDown"},
    {"Insert", "Insert"}, {"Delete", "Delete"}, {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"},
    {"F4", "F4"}, {"F5", "F5"}, {"F6", "F6"}, {"F7", "F7"}, {"F8", "F8"}, {"F9", "F9"},
    {"F10", "F10"}};

// The page's key names with the PC's key words, as a JSON object: the printable characters,
// the named keys and the named keys with Shift ("Shift+Tab").
std::string key_table_json() {
  std::string json = "{";
  const auto add = [&](const std::string& name, int code) {
    if (code < 0) return;
    if (json.size() > 1) json += ',';
    json += '"';
    for (char c : name) {
      if (c == '"' || c == '\\') json += '\\';
      json += c;
    }
    json += "\":" + std::to_string(code);
  };
  for (int c = 0x20; c < 0x7F; ++c) add(std::string(1, char(c)), bios_key_for_char(uint8_t(c)));
  for (const auto& [page_name, pc_name] : named_keys) {
    add(page_name, bios_key_for_name(pc_name));
    add(std::string("Shift+") + page_name, bios_key_with_modifiers(pc_name, {.shift = true}));
  }
  return json + "}";
}
}  // namespace

WebConfig web_config_from_page(std::string& display) {
  WebConfig config;
  std::vector<MemoryFile> files;
  for (int i = 0, n = js_file_count(); i < n; ++i) {
    std::string name(size_t(js_file_name_bytes(i)), '\0');
    MemoryFile f;
    f.bytes.resize(size_t(js_file_bytes(i)));
    js_file_copy(i, name.data(), int(name.size()), f.bytes.data());
    name.resize(std::strlen(name.c_str()));
    f.name = std::move(name);
    files.push_back(std::move(f));
  }
  config.drive = std::make_unique<MemoryDrive>("this page", std::move(files));
  js_font_copy(&config.font.glyph[0][0], int(sizeof config.font.glyph));
  display.assign(size_t(js_display_bytes()), '\0');
  js_display_copy(display.data(), int(display.size()));
  display.pop_back();  // its 0
  config.first_shown_pause = std::max(1, js_first_shown_pause());
  return config;
}

WebHost::WebHost(WebConfig config)
    : config_(std::move(config)), painter_(config_.font),
      rgba_(new uint32_t[size_t(picture_width) * picture_height]),
      clock_(browser_time_of_day_us) {
  clock_.real_time_of_day();
  // The page's text first follows the screen at the first pause, or a second in: the first
  // frame comes sooner without it (the page lays out the text as it comes).
  last_yield_us_ = blink_start_us_ = last_text_us_ = clock_.now_us();
  js_watch_keys(&keys_held_);
}

void WebHost::powered_on(const VideoView& view) {
  view_ = view;
  have_view_ = true;
}

bool WebHost::key_waiting() const { return held_key_ >= 0 || keys_held_ > 0; }

uint64_t WebHost::time_passes() {
  const uint64_t tod = clock_.read();
  if (frame_due() && showing()) {
    last_look_us_ = clock_.now_us();
    // The screen as it is, seen: the page has the browser while the PC computes on.
    if (look(false) || clock_.now_us() - last_yield_us_ >= yield_every_us) rest(0);
  } else if (clock_.now_us() - last_yield_us_ >= yield_every_us) {
    rest(0);
  }
  return tod;
}

int WebHost::poll_key() {
  if (held_key_ >= 0) {
    const int key = held_key_;
    held_key_ = -1;
    return key;
  }
  return js_take_key();
}

uint64_t WebHost::wait(const Wait& wait) {
  // A counted wait is rested through for the time its readings stand for. For a polled one the
  // clock says whether the PC's time can be moved to it at once, or what to rest for.
  if (wait.reads) return rest_through_readings(*wait.reads, wait.until_us);
  if (key_waiting()) return 0;  // the PC has a key to read
  if (!showing()) {
    // Before the first shown pause every wait passes at once: the PC's clock moves on by it.
    if (wait.until_us == no_deadline) return 0;
    clock_.move_on_to(wait.until_us);
    if (clock_.now_us() - last_yield_us_ >= yield_every_us) rest(0);
    return 0;
  }
  const RestFor rest_for = clock_.plan(wait);
  if (rest_for != RestFor::nothing) rest_until(wait, rest_for);
  return 0;
}

uint64_t WebHost::rest_through_readings(uint64_t count, uint64_t before_tod_us) {
  // As on the terminal: the readings' span, ending at BEFORE_TOD_US at the latest, goes by as a
  // wait for the time it ends, and the readings that fit are counted off.
  const uint64_t start = clock_.read();
  const uint64_t end = readings_end(count, before_tod_us, start, web_reading_ns);
  if (end == no_deadline) return 0;  // only what ends in time is counted off
  this->wait(polled_wait(end, 1000000));
  return readings_counted(count, before_tod_us, start, clock_.read(), web_reading_ns);
}

void WebHost::rest_until(const Wait& wait, RestFor rest_for) {
  for (;;) {
    uint64_t left = clock_.rest_left(wait, rest_for);
    if (left == 0) return;
    // The latest frame before a rest long enough to be seen; between the short rests of a
    // drawing in step with the retrace, frames come at the pace of time_passes.
    if (left >= long_rest_us || frame_due()) {
      last_look_us_ = clock_.now_us();
      look(left >= long_rest_us);
    }
    if (blinking_) {
      const uint64_t to_flip = blink_half_us - (clock_.now_us() - blink_start_us_) % blink_half_us;
      if (to_flip < left) left = to_flip;
    }
    rest(left);
    if (key_waiting()) return;  // a key: the PC reads it
  }
}

void WebHost::rest(uint64_t us) {
  if (first_frame_unseen_) {
    // The show's first frame is shown as soon as it is drawn: the PC rests until the browser has
    // drawn it (a frame at most), and then looks again at what it waits for.
    first_frame_unseen_ = false;
    js_rest(-2.0);
    tell_keys();
  } else {
    tell_keys();
    js_rest(us == no_deadline ? -1.0 : double(us) / 1000.0);
  }
  clock_.real_time_of_day();
  last_yield_us_ = clock_.now_us();
}

void WebHost::tell_keys() {
  if (keys_told_) return;
  keys_told_ = true;
  js_keys(key_table_json().c_str());
}

bool WebHost::look(bool text_now) {
  if (!have_view_) return false;
  view_page(view_, page_);
  const bool blink_on = ((clock_.now_us() - blink_start_us_) / blink_half_us) % 2 == 0;
  const CursorSpot cursor = view_cursor(view_);
  const PixelRect r = painter_.paint(ScreenState{page_.data(), view_.mode, cursor, blink_on});
  blinking_ = cursor.shown;
  for (size_t i = 1; i < page_.size() && !blinking_; i += 2)
    blinking_ = blink_shows(view_.mode, page_[i]);
  if (page_ != text_page_) text_stale_ = true;
  if (text_stale_ && (text_now || clock_.now_us() - last_text_us_ >= text_every_us)) post_text();
  if (r.empty()) return false;
  const Picture& pic = painter_.picture();
  for (int y = r.y0; y < r.y1; ++y) {
    const uint8_t* from = pic.row(y);
    uint32_t* to = rgba_.get() + size_t(y) * picture_width;
    for (int x = r.x0; x < r.x1; ++x) to[x] = canvas_palette[from[x]];
  }
  js_blit(reinterpret_cast<const uint8_t*>(rgba_.get()), r.x0, r.y0, r.x1, r.y1);
  if (!drawn_) drawn_ = first_frame_unseen_ = true;
  return true;
}

void WebHost::post_text() {
  // Page 0's characters as Unicode, a line for each row, trailing blanks dropped.
  std::string text;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    size_t kept = 0;
    for (int col = 0; col < 80; ++col) {
      const uint8_t code = page_[size_t(row * 80 + col) * 2];
      const char32_t u = code == 0 ? U' ' : cp437_glyph(code).unicode;
      append_utf8(line, u);
      if (u != U' ') kept = line.size();
    }
    line.resize(kept);
    text += line;
    text += '\n';
  }
  js_text(text.c_str());
  text_page_ = page_;
  text_stale_ = false;
  last_text_us_ = clock_.now_us();
}

void WebHost::pause_begins(int number) {
  pauses_ = number;
  if (!showing()) {
    held_key_ = pause_skip_key;
    return;
  }
  // The pause's screen as the pictures draw it: the blink starts in its on phase.
  clock_.real_time_of_day();
  blink_start_us_ = clock_.now_us();
  last_look_us_ = clock_.now_us();
  look(true);
  js_pause(number);
}

HostFile WebHost::read_file(const std::string& name) { return read_drive_file(*config_.drive, name); }

HostRead WebHost::read_file_pieces(const std::string& name, const FilePieces& take) {
  return read_drive_file_pieces(*config_.drive, name, take);
}

int WebHost::run_program(const std::string& name, const std::vector<std::string>&) {
  js_note(("No installer runs in a browser: " + name + " was not started, and the show went on without it.").c_str());
  return -1;
}

void WebHost::write_stdout(const std::string& text) { js_note(text.c_str()); }

void WebHost::finish(int status) {
  // The last screen stands as the pictures draw it, the blink in its on phase.
  clock_.real_time_of_day();
  blink_start_us_ = clock_.now_us();
  look(true);
  js_ended(status);
  for (;;) js_stop();
}
