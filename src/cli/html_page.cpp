// Writing the page of --html: a headless run that keeps what the show reads, then the template
// filled in and renamed into place.
#include "cli/html_page.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "cli/web_player.h"
#include "host/headless/headless_host.h"
#include "host/outputs/pc_font.h"
#include "host/system/notes.h"
#include "host/tables/whole_file.h"
#include "player/player.h"

namespace {
// Calls the UTF-8 character at TEXT[I] (moving I past it) ON(code point), or, for a byte that
// does not begin a valid character, ON(U+FFFD) past that byte.
template <typename On>
void each_character(const std::string& text, On on) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2
                      : c >= 0xF0 && c < 0xF5 ? 3 : -1;
    char32_t v = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    bool ok = extra >= 0 && i + size_t(extra) < text.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + size_t(k)]);
      ok = (d & 0xC0) == 0x80;
      v = v << 6 | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not characters.
    if (ok && ((extra == 2 && (v < 0x800 || (v >= 0xD800 && v < 0xE000))) ||
               (extra == 3 && (v < 0x10000 || v > 0x10FFFF))))
      ok = false;
    if (!ok) {
      on(U'\uFFFD', std::string_view("\xEF\xBF\xBD"));
      ++i;
      continue;
    }
    on(v, std::string_view(text).substr(i, size_t(extra) + 1));
    i += size_t(extra) + 1;
  }
}

void replace_all(std::string& s, std::string_view mark, std::string_view with) {
  for (size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + with.size()))
    s.replace(at, mark.size(), with);
}

// The show's name: the last part of where its drive is (a directory's absolute path).
std::string show_name(const Drive& drive) {
  std::string path = drive.where();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

std::string seconds_text(uint64_t us) {
  char s[32];
  if (us < 60000000) std::snprintf(s, sizeof s, "%.1f s", double(us) / 1e6);
  else std::snprintf(s, sizeof s, "%u min %02u s", unsigned(us / 60000000), unsigned(us / 1000000 % 60));
  return s;
}

bool page_sync = true;  // see set_page_sync

// The page's file, written whole or not at all (whole_file.h): under a temporary name in its
// folder, renamed over its name once complete; a link in its way is refused, never followed.
// "-" is standard output, as for --record and --gif.
struct PageFile {
  std::string path;
  OutputFolder folder;
  WholeFile whole;

  // Makes the temporary file of FILE (or takes standard output); false with the reason in WHY.
  bool open(const std::string& file, std::string& why) {
    path = file;
    return whole.begin_path(folder, file, why);
  }

  // Writes TEXT and puts the file in place; false with the reason in WHY (the temporary file
  // is then gone).
  bool finish(const std::string& text, std::string& why) {
    if (!whole.write(text.data(), text.size(), why)) {
      whole.abandon();
      return false;
    }
    // What a full disk or a network filesystem keeps back until the data reaches it is told here,
    // before the name is taken. A device written as it is (/dev/null) has nothing to sync.
    if (page_sync && fsync(whole.fd()) != 0 && errno != EINVAL && errno != EROFS) {
      why = std::strerror(errno);
      whole.abandon();
      return false;
    }
    return whole.commit(why);
  }
};

// What the page is made of besides the show's files.
struct PageParts {
  Options options;
  std::string name;
  PcFont font;
  std::unique_ptr<PageFile> file = std::make_unique<PageFile>();
};

// The headless run before the page: it keeps the files the PC reads, counts the pauses, starts
// no program, and writes the page at the end.
class PageRun final : public Host {
 public:
  PageRun(HeadlessConfig config, PageParts parts) : inner_(std::move(config)), parts_(std::move(parts)) {}

  void powered_on(const VideoView& view) override { inner_.powered_on(view); }
  uint64_t time_passes() override { return inner_.time_passes(); }
  int poll_key() override { return inner_.poll_key(); }
  uint64_t wait(const Wait& wait) override { return inner_.wait(wait); }
  void pause_begins(int number) override {
    pauses_ = number;
    inner_.pause_begins(number);
  }
  HostFile read_file(const std::string& name) override {
    HostFile f = inner_.read_file(name);
    if (f.found) files_[name] = f.bytes;
    return f;
  }
  HostRead read_file_pieces(const std::string& name, const FilePieces& take) override {
    std::vector<uint8_t> bytes;
    const HostRead r = inner_.read_file_pieces(name, [&](std::span<const uint8_t> piece) {
      bytes.insert(bytes.end(), piece.begin(), piece.end());
      return take(piece);
    });
    if (r.found) files_[name] = std::move(bytes);
    return r;
  }
  // No program runs in a browser, so none runs here.
  int run_program(const std::string&, const std::vector<std::string>&) override { return -1; }
  void write_stdout(const std::string&) override {}
  [[noreturn]] void finish(int) override;

 private:
  std::string page() const;

  HeadlessHost inner_;
  PageParts parts_;
  std::map<std::string, std::vector<uint8_t>> files_;
  int pauses_ = 0;
};

std::string PageRun::page() const {
  const Options& o = parts_.options;
  const uint64_t length = (inner_.now_us() + day_us - headless_start_us) % day_us;
  const int first = o.from_pause ? int(o.from_pause) : 1;
  std::string about = std::to_string(pauses_) + (pauses_ == 1 ? " pause" : " pauses") +
                      ", about " + seconds_text(length) +
                      " when no key ends a pause; display " + display_name(o.display);
  if (first > 1) about += "; played from pause " + std::to_string(first);
  std::string files = "[";
  for (const auto& [name, bytes] : files_) {
    if (files.size() > 1) files += ",";
    files += "{\"name\":" + json_string(name) + ",\"data\":\"" + base64(bytes) + "\"}";
  }
  files += "]";
  const std::string show = "{\"name\":" + json_string(parts_.name) + ",\"display\":\"" +
                           display_name(o.display) + "\",\"firstShownPause\":" + std::to_string(first) +
                           ",\"pauses\":" + std::to_string(pauses_) + ",\"seconds\":" +
                           std::to_string(double(length) / 1e6) + ",\"files\":" + files +
                           ",\"font\":\"" +
                           base64({&parts_.font.glyph[0][0], sizeof parts_.font.glyph}) + "\"}";
  std::string page(web_page_template());
  replace_all(page, "@TITLE@", html_text(parts_.name) + " &#8212; a winshow show");
  replace_all(page, "@NAME@", html_text(parts_.name));
  replace_all(page, "@ABOUT@", html_text(about));
  replace_all(page, "@PAUSES@", std::to_string(std::max(pauses_, 1)));
  // The show and the program last: nothing in them is taken for a mark.
  const size_t show_at = page.find("/*@SHOW@*/");
  page.replace(show_at, 10, show);
  const size_t program_at = page.find("/*@PLAYER@*/", show_at + show.size());
  page.replace(program_at, 12, web_page_program());
  return page;
}

void PageRun::finish(int) {
  const Options& o = parts_.options;
  const int first = o.from_pause ? int(o.from_pause) : 1;
  if (first > 1 && pauses_ < first && !o.quiet)
    std::fprintf(stderr, "winshow: the show ended after pause %d, before pause %d: the page shows only its end\n",
                 pauses_, first);
  std::string why;
  const bool ok = parts_.file->finish(page(), why);
  if (!ok) std::fprintf(stderr, "winshow: cannot write %s: %s\n", shown(o.html).c_str(), why.c_str());
  if (!o.quiet) print_notes_after_show();
  std::exit(ok ? 0 : output_failed_status);
}
}  // namespace

std::string html_text(const std::string& text) {
  std::string out;
  each_character(text, [&](char32_t c, std::string_view bytes) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += "\xEF\xBF\xBD";
        else out += bytes;
    }
  });
  return out;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  each_character(text, [&](char32_t c, std::string_view bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&' || c == 0x2028 ||
               c == 0x2029) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04X", unsigned(c));
      out += u;
    } else {
      out += bytes;
    }
  });
  return out + "\"";
}

std::string base64(std::span<const uint8_t> bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += digits[v >> 18];
    out += digits[v >> 12 & 63];
    out += digits[v >> 6 & 63];
    out += digits[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v = uint32_t(bytes[i]) << 16 | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
    out += digits[v >> 18];
    out += digits[v >> 12 & 63];
    out += two ? digits[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

void set_page_sync(bool sync) { page_sync = sync; }

int write_html_page(const Options& o, std::shared_ptr<const Drive> drive, const PcConfig& pc) {
  if (web_page_program().empty() || web_page_template().empty()) {
    std::fprintf(stderr, "winshow: this winshow was built without its web player (emscripten was "
                         "not installed); install the Debian package emscripten and build again\n");
    return 2;
  }
  PageParts parts;
  parts.options = o;
  parts.name = show_name(*drive);
  std::string failure;
  if (!load_pc_font(pc_font_path(), parts.font, failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 2;
  }
  std::string why;
  if (!parts.file->open(o.html, why)) {
    std::fprintf(stderr, "winshow: cannot write %s: %s\n", shown(o.html).c_str(), why.c_str());
    return 2;
  }
  HeadlessConfig config{std::move(drive), {}, "", o.encoding};
  static std::unique_ptr<PageRun> run;
  run = std::make_unique<PageRun>(std::move(config), std::move(parts));
  pc_start(run.get(), pc);
  player_main();
  end_program(0);
}
