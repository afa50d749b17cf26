// Fuzz target: winshow as users run it — the whole command line (winshow_main) on a show in a
// folder of its own, with what it writes read back.
//
// The input's first line holds the words of the command line (split at spaces and tabs); the
// rest is the show's install.win. In a word, '@' stands for the output folder (OUT/, empty at
// every input) and '%' for the show's folder; a line without '%' gets "-C %" at its end. The
// run is made in a folder of its own (CWD/, beside them), and a line whose words could name a
// place outside these folders ("..", an absolute path not made of '@' or '%') is not run.
// Words starting with '+' are for this target alone:
//   +raw=NAME  the rest of the input is the file NAME of the show's folder instead of
//              install.win (a disk image, an archive), and '%' names that file;
//   +mz        the show's install.exe is a DOS program (MZ header) instead of a script;
//   +none      the show has no install.exe;
//   +font      the rest of the input is the PC's font (WINSHOW_PC_FONT names it), and
//              install.win a small show of its own;
//   +link=NAME  OUT/NAME is a symbolic link to a file that is not winshow's, planted before the
//              run: the file must stay as it was, and the link in place.
// The word ";" separates up to three commands, run one after the other on the same folders (a
// gallery made, then made again or merged). The words "/dev/null" and "/dev/full" may be outputs.
// Otherwise install.exe is a shell script that prints a line and ends with status 0, so a "*"
// line starts it. Standard input is the input's rest (for --convert-to -), standard output and
// error are memory files read back after the run. exit ends the run, not the process
// (ways_out.h); every module is reset after it. The frame that calls exit keeps what it holds,
// so the target runs without leak detection (fuzz/run-fuzz).
//
// Oracles, beyond the sanitizers:
//   - the status is one the program documents (0 to 7, 130), and a failure (2, 3, 5, 6) says
//     why on standard error;
//   - standard error is lines that start with "winshow: " (or "  " for the shows of a source),
//     none with a byte that could act on a terminal;
//   - the show's own files are untouched, no temporary name (".NAME.XXXXXX") is left, and no
//     descriptor is left open;
//   - every output the options name is whole: the cast (a header, an event a line, times that
//     never go back), the GIF (its blocks walk to its trailer), each PNG (its chunks have their
//     CRCs and end with IEND), each dump (one page, 4000 bytes; exit.txt a status line), and so
//     are those of a gallery; a recording to standard output is whole there;
//   - --convert-to prints exactly the conversion of the file (CP437 to UTF-8 and UTF-8 to
//     CP437, as the tables convert it whole);
//   - --check prints one well-formed diagnostic a line and the summary (or JSON objects);
//   - a page of --html holds the script it was given (its base64 decodes to the same bytes)
//     and its tags nest;
//   - a gallery has a manifest with one record per show found and an index.html whose tags nest;
//   - every dump reads back through showdump -a as the screen it holds;
//   - a file behind a link planted in OUT/ is never written, and the link stays.
// The program is run through its own main (src/main.cpp, compiled in as winshow_program_main).
#include <dirent.h>
#include <sanitizer/common_interface_defs.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/check.h"
#include "cli/options.h"
#include "cli/run.h"
#include "host/system/notes.h"
#include "host/tables/cp437.h"
#include "host/tables/shown_text.h"
#include "files.h"
#include "main_thread_signals.h"
#include "oracles.h"
#include "support/test_pc.h"
#include "ways_out.h"

namespace fs = std::filesystem;

// The programs' own main functions, compiled into the target under these names
// (fuzz/CMakeLists.txt): winshow's (src/main.cpp) and showdump's (src/showdump.cpp).
int winshow_program_main(int argc, char** argv);
int showdump_main(int argc, char** argv);

namespace {
// Standard error as the fuzzer gave it: a run's own is a memory file, where a finding made while
// the program runs (the watchdog's) would be lost with libFuzzer's report after it.
int fuzzer_stderr = -1;

[[noreturn]] void finding(const std::string& what) {
  if (fuzzer_stderr >= 0) dup2(fuzzer_stderr, STDERR_FILENO);
  std::fprintf(stderr, "run_fuzz: %s\n", what.c_str());
  std::abort();
}

std::string read_file(const std::string& path) { return fuzz_files::read(path); }

void write_file(const std::string& path, std::string_view bytes, mode_t mode = 0644) {
  if (!fuzz_files::write(path, bytes, mode)) finding("cannot write " + path);
}

// A memory file for one of the standard descriptors, and what was there before.
struct Captured {
  int fd;
  int memory = -1, saved = -1;
  void begin(std::string_view content = {}) {
    if (memory < 0) memory = memfd_create("run_fuzz", 0);
    if (memory < 0 || ftruncate(memory, 0) != 0) finding("no memory file");
    if (!content.empty() && pwrite(memory, content.data(), content.size(), 0) != ssize_t(content.size()))
      finding("cannot fill a memory file");
    lseek(memory, 0, SEEK_SET);
    saved = dup(fd);
    dup2(memory, fd);
  }
  std::string end() {
    dup2(saved, fd);
    close(saved);
    std::string out;
    const off_t size = lseek(memory, 0, SEEK_END);
    out.resize(size_t(std::max<off_t>(size, 0)));
    if (size > 0 && pread(memory, out.data(), out.size(), 0) != ssize_t(out.size()))
      finding("cannot read a memory file back");
    close(memory);
    memory = -1;
    return out;
  }
};

// The dispositions the program may change (the headless host notes the ending signals, the
// real-time ones too, and hands the crash signals on after its own handler; the installer's wait
// SIGCHLD): every signal's, put back after every run.
struct SavedSignals {
  struct sigaction actions[NSIG];
  bool saved[NSIG] = {};
  sigset_t mask;
  void save() {
    for (int sig = 1; sig < NSIG; ++sig) saved[sig] = sigaction(sig, nullptr, &actions[sig]) == 0;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
  }
  void restore() {
    for (int sig = 1; sig < NSIG; ++sig)
      if (saved[sig] && sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &actions[sig], nullptr);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
  }
};

// ---- What the outputs must be ----------------------------------------------------------------

// What is wrong with the GIF TEXT, or "": its blocks walked from the header to the trailer.
std::string gif_problem(const std::string& g) {
  const auto byte = [&](size_t i) { return i < g.size() ? uint8_t(g[i]) : 0; };
  if (g.size() < 14 || g.compare(0, 6, "GIF89a") != 0) return "no GIF89a header";
  size_t at = 13;
  if (byte(10) & 0x80) at += 3u << ((byte(10) & 7) + 1);
  const auto sub_blocks = [&](size_t& i) {
    while (i < g.size() && byte(i) != 0) i += 1 + byte(i);
    if (i >= g.size()) return false;
    ++i;
    return true;
  };
  while (at < g.size()) {
    const uint8_t b = byte(at);
    if (b == 0x3B) return at + 1 == g.size() ? "" : "bytes after the trailer";
    if (b == 0x21) {
      at += 2;
      if (!sub_blocks(at)) return "an extension cut short";
    } else if (b == 0x2C) {
      const uint8_t flags = byte(at + 9);
      at += 10;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      at += 1;  // the LZW minimum code size
      if (!sub_blocks(at)) return "an image cut short";
    } else {
      return "a block that is not one";
    }
  }
  return "no trailer";
}

// What is wrong with the PNG TEXT, or "": the signature, chunks with their CRCs, IHDR first and
// IEND last.
std::string png_problem(const std::string& p) {
  static const char signature[] = "\x89PNG\r\n\x1a\n";
  if (p.size() < 8 || p.compare(0, 8, signature, 8) != 0) return "no PNG signature";
  size_t at = 8;
  bool first = true;
  while (at + 12 <= p.size()) {
    const auto u32 = [&](size_t i) {
      return uint32_t(uint8_t(p[i])) << 24 | uint32_t(uint8_t(p[i + 1])) << 16 |
             uint32_t(uint8_t(p[i + 2])) << 8 | uint8_t(p[i + 3]);
    };
    const uint32_t length = u32(at);
    if (length > p.size() - at - 12) return "a chunk cut short";
    const std::string type = p.substr(at + 4, 4);
    if (first && type != "IHDR") return "IHDR is not the first chunk";
    first = false;
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(p.data() + at + 4), length + 4));
    if (crc != u32(at + 8 + length)) return "a bad CRC in " + type;
    at += 12 + length;
    if (type == "IEND") return at == p.size() ? "" : "bytes after IEND";
  }
  return "no IEND";
}

// Whether the tags of the HTML TEXT nest (void elements, comments, the doctype and the text of
// script and style elements aside); the first problem, or "".
std::string html_problem(const std::string& text) {
  static const char* const void_elements[] = {"meta", "link", "br", "img", "input", "hr", "source", "wbr", "col"};
  std::vector<std::string> open;
  for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at)) {
    if (text.compare(at, 4, "<!--") == 0) {
      const size_t end = text.find("-->", at);
      if (end == std::string::npos) return "a comment without its end";
      at = end + 3;
      continue;
    }
    const size_t end = text.find('>', at);
    if (end == std::string::npos) return "a tag without its end";
    std::string tag = text.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.empty() || tag[0] == '!') continue;
    const bool closing = tag[0] == '/';
    if (closing) tag.erase(0, 1);
    const size_t name_end = tag.find_first_of(" \t\n/");
    std::string name = tag.substr(0, name_end);
    for (char& c : name) c = char(std::tolower(uint8_t(c)));
    if (name.empty()) return "a tag without a name";
    if (std::find(std::begin(void_elements), std::end(void_elements), name) != std::end(void_elements)) continue;
    if (!closing && !tag.empty() && tag.back() == '/') continue;
    if (closing) {
      if (open.empty() || open.back() != name) return "</" + name + "> closes what is not open";
      open.pop_back();
      continue;
    }
    open.push_back(name);
    if (name == "script" || name == "style") {
      const size_t close = text.find("</" + name, at);
      if (close == std::string::npos) return "<" + name + "> without its end";
      at = close;
    }
  }
  if (!open.empty()) return "<" + open.back() + "> is never closed";
  return "";
}

std::string base64_decoded(std::string_view text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52 : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (v < 0) continue;
    bits = bits << 6 | uint32_t(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += char(bits >> count & 0xFF);
    }
  }
  return out;
}

// The page of --html holds SCRIPT as the PC read it (the bytes of install.win, in CP437), and its
// tags nest.
void check_page(const std::string& page, std::string_view script, bool utf8) {
  if (const std::string problem = html_problem(page); !problem.empty())
    finding("the page of --html does not parse: " + problem);
  const std::string name_mark = "{\"name\":\"", data_mark = "\",\"data\":\"";
  for (size_t at = page.find(name_mark); at != std::string::npos; at = page.find(name_mark, at + 1)) {
    const size_t name_at = at + name_mark.size();
    if (page.size() < name_at + 11 || strncasecmp(page.c_str() + name_at, "install.win", 11) != 0 ||
        page.compare(name_at + 11, data_mark.size(), data_mark) != 0)
      continue;
    const size_t data_at = name_at + 11 + data_mark.size();
    const size_t end = page.find('"', data_at);
    const std::string data = base64_decoded(std::string_view(page).substr(data_at, end - data_at));
    std::vector<uint8_t> want(script.begin(), script.end());
    if (utf8) want = utf8_to_cp437(want).bytes;
    if (std::string(want.begin(), want.end()) != data)
      finding("the page of --html does not hold the script it was given");
    return;
  }
}

// The lines --check prints: diagnostics, then the summary (text), or JSON objects.
void check_report_lines(const std::string& out, bool json) {
  size_t lines = 0;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    if (end == std::string::npos) finding("the check's report ends without a line feed");
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    ++lines;
    if (!oracle::terminal_safe(line)) finding("a line of the check's report acts on a terminal");
    if (json) {
      if (line.front() != '{' || line.back() != '}') finding("a JSON finding that is not an object: " + line);
      continue;
    }
    const bool diagnostic = line.find(": warning: ") != std::string::npos || line.find(": error: ") != std::string::npos;
    if (at == out.size() && !diagnostic) continue;  // the summary
    size_t colon = line.find(':');
    const size_t second = colon == std::string::npos ? colon : line.find(':', colon + 1);
    const size_t third = second == std::string::npos ? second : line.find(':', second + 1);
    if (!diagnostic || third == std::string::npos ||
        line.find_first_not_of("0123456789", colon + 1) != second || second == colon + 1 ||
        line.find_first_not_of("0123456789", second + 1) != third || third == second + 1)
      finding("a line of the check's report is not FILE:LINE:COLUMN: KIND: MESSAGE: " + line);
  }
  if (!json && lines == 0) finding("a check without a summary");
}

using fuzz_files::open_descriptors;

// Every file under DIR, with its path.
void walk(const std::string& dir, std::vector<std::string>& files) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) walk(path, files);
    files.push_back(path);
  }
  closedir(d);
}

// Whether NAME is a temporary name of the program's (".NAME.XXXXXX", the gallery's ".tmp-..." and
// ".old-..."), not one that the command line ARGV gave.
bool temporary_name(const std::string& name, const std::vector<std::string>& argv) {
  for (const std::string& a : argv)
    if (a.size() >= name.size() + 1 && a.compare(a.size() - name.size() - 1, std::string::npos, "/" + name) == 0) return false;
  if (name.rfind(".tmp-", 0) == 0 || name.rfind(".old-", 0) == 0) return true;
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  return std::all_of(name.end() - 6, name.end(), [](char c) { return std::isalnum(uint8_t(c)); });
}

void check_showdump(const std::string& path);

// What is wrong with the output at PATH, of the KIND its option makes, or "" (also when there is
// no file: an output that failed is told, and its status checked).
std::string output_problem(const std::string& path, const std::string& kind) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  const std::string text = read_file(path);
  if (kind == "cast") return text.empty() ? "empty" : oracle::cast_problem(text);
  if (kind == "gif") return gif_problem(text);
  if (kind == "png") return png_problem(text);
  if (kind == "dump") {
    if (text.size() != 4000) return "a dump of " + std::to_string(text.size()) + " bytes";
    check_showdump(path);
  }
  if (kind == "status" && (text.empty() || text.back() != '\n' || text.find_first_not_of("0123456789\n") != std::string::npos))
    return "not a status line";
  return "";
}

// The outputs of a command: no temporary name left anywhere in OUT_DIR, and every output the
// options O asked for whole (O null: a gallery's, in its folders under OUT_DIR).
void check_outputs(const std::string& out_dir, const std::vector<std::string>& argv, const Options* o,
                   const std::string& cwd, const std::map<std::string, std::string>& left_as_it_was) {
  std::vector<std::string> files;
  walk(out_dir, files);
  for (const std::string& path : files)
    if (temporary_name(path.substr(path.rfind('/') + 1), argv)) finding("a temporary file was left: " + path);
  std::vector<std::pair<std::string, std::string>> outputs;  // path, kind
  const auto in_folder = [&](const std::string& dir, const std::string& suffix, const std::string& kind) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), std::string::npos, suffix) == 0)
        outputs.push_back({dir + "/" + name, kind});
    }
    closedir(d);
  };
  const auto at = [&](const std::string& path) { return path.empty() || path[0] == '/' ? path : cwd + "/" + path; };
  if (o) {
    if (!o->record.empty() && o->record != "-") outputs.push_back({at(o->record), "cast"});
    if (!o->gif.empty() && o->gif != "-") outputs.push_back({at(o->gif), "gif"});
    if (!o->png_dir.empty()) in_folder(at(o->png_dir), ".png", "png");
    if (!o->dump_dir.empty()) {
      in_folder(at(o->dump_dir), ".bin", "dump");
      outputs.push_back({at(o->dump_dir) + "/exit.txt", "status"});
    }
  } else {
    for (const std::string& path : files) {
      const size_t shows = path.find("/shows/");
      if (shows == std::string::npos) continue;
      const std::string name = path.substr(path.rfind('/') + 1);
      if (name == "show.cast") outputs.push_back({path, "cast"});
      if (name == "show.gif") outputs.push_back({path, "gif"});
      if (path.find("/pauses/") != std::string::npos) outputs.push_back({path, "png"});
    }
  }
  // Two outputs the command line gave one name (--record D/exit.png --png D): the last one
  // written holds it, whichever it is.
  std::map<std::string, int> named;
  for (auto& output : outputs) ++named[output.first = fs::path(output.first).lexically_normal().string()];
  // A file the run was not to write (a show's file of another folder, when the run failed or
  // was refused) and left as it was is no output of the run.
  const auto unwritten = [&](const std::string& path) {
    const auto was = left_as_it_was.find(path);
    return was != left_as_it_was.end() && read_file(path) == was->second;
  };
  for (const auto& [path, kind] : outputs)
    if (const std::string problem = named[path] == 1 && !unwritten(path) ? output_problem(path, kind) : "";
        !problem.empty())
      finding(path + " is not whole: " + problem);
}

// A gallery in OUT has one manifest record per show (SHOWS of them when that is known; none twice), and an index.html whose tags nest.
void check_gallery(const std::string& out, int shows) {
  const std::string manifest = read_file(out + "/manifest.jsonl");
  std::vector<std::string> places;
  for (size_t at = 0; at < manifest.size();) {
    const size_t end = manifest.find('\n', at);
    if (end == std::string::npos) finding("the gallery's manifest ends without a line feed");
    const std::string record = manifest.substr(at, end - at);
    if (record.empty() || record.front() != '{' || record.back() != '}') finding("a manifest record that is not an object");
    const size_t source = record.find("\"source\":"), path = record.find(",\"id\":");
    if (source == std::string::npos || path == std::string::npos) finding("a manifest record without its show");
    places.push_back(record.substr(source, path - source));
    at = end + 1;
  }
  std::sort(places.begin(), places.end());
  if (std::adjacent_find(places.begin(), places.end()) != places.end()) finding("a show with two records in the manifest");
  if (shows > 0 && int(places.size()) != shows)
    finding("the gallery's manifest has " + std::to_string(places.size()) + " records for " +
            std::to_string(shows) + " shows");
  const std::string index = read_file(out + "/index.html");
  if (index.empty()) finding("the gallery has no index.html");
  if (const std::string problem = html_problem(index); !problem.empty())
    finding("the gallery's index.html does not parse: " + problem);
}

// Runs showdump -a on the dump PATH (4000 bytes of page 0): it must print the screen as it is,
// a row a line, under the dump's name with its control bytes escaped: each cell's character as
// Unicode (code 0 as a blank), then the attributes.
void check_showdump(const std::string& path) {
  const std::string dump = read_file(path);
  // The name heads it as messages show names: its control bytes and the bytes that are not
  // UTF-8 written as \xNN (the cli target holds shown_text to that).
  std::string want = "--- " + shown_text(path) + "\n";
  for (int row = 0; row < 25; ++row) {
    std::string attrs;
    for (int cell = 0; cell < 80; ++cell) {
      const uint8_t code = uint8_t(dump[size_t(row * 160 + 2 * cell)]);
      append_utf8(want, code == 0 ? U' ' : cp437_glyph(code).unicode);
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", uint8_t(dump[size_t(row * 160 + 2 * cell + 1)]));
      attrs += hex;
    }
    want += "  " + attrs + "\n";
  }
  std::vector<std::string> words{"showdump", "-a", path};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Captured out{STDOUT_FILENO};
  std::fflush(stdout);
  out.begin();
  int status = -1;
  {
    ways_out::Run run;
    try {
      status = showdump_main(int(words.size()), argv.data());
    } catch (const ways_out::Ended& e) {
      status = e.status;
    }
  }
  std::fflush(stdout);
  const std::string printed = out.end();
  if (status != 0) finding("showdump ended with status " + std::to_string(status) + " on " + path);
  if (printed != want) finding("showdump does not print the dump " + path + " as it is");
}

void check_stderr(const std::string& err) {
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    at = end + 1;
    if (!oracle::terminal_safe(line)) finding("a message that would act on the terminal: " + line);
    // The show's own words go to standard error while a recording has standard output: the
    // bad-handle report, and what the installer prints.
    const bool shows_own = line == "installed" || (line.size() > 27 && line.compare(line.size() - 27, 27, " called with a bad handle!!") == 0);
    if (line.rfind("winshow: ", 0) != 0 && line.rfind("  ", 0) != 0 && !shows_own)
      finding("a message that is not winshow's: " + line);
  }
}

struct Place {
  std::string base, show, out, cwd;
};

const Place& place() {
  static const Place p = [] {
    Place p;
    p.base = "/dev/shm/winshow-run-fuzz-" + std::to_string(getpid());
    p.show = p.base + "/show";
    p.out = p.base + "/out";
    p.cwd = p.base + "/cwd";
    return p;
  }();
  return p;
}

// Whether the command-line word W keeps to the target's folders: no "..", and no absolute path
// but after an '@' or a '%' (a path inside OUT/ or the show's folder), or /dev/null and
// /dev/full. Relative paths stay inside the run's own folder.
bool kept_inside(const std::string& w) {
  if (w.find("..") != std::string::npos) return false;
  const size_t slash = w.find('/');
  if (slash == std::string::npos || w.find_first_of("@%") < slash) return true;
  // A relative path ("1/2", "d/x"): inside the run's folder. Not an option's argument, which
  // could be an absolute one ("-C/x", "--dump=/x").
  if (slash > 0 && w[0] != '-') return true;
  // The devices that hold nothing: everything written to one is lost, or fails.
  const std::string device = w.substr(slash);
  return device == "/dev/null" || device == "/dev/full";
}

// Whether the source SPEC ("SOURCE" or "SOURCE:PATH", relative to the run's folder CWD) is the
// file or folder AT.
bool source_is(const std::string& spec, const std::string& at, const std::string& cwd) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(at, ec);
  for (size_t end = spec.size(); end != std::string::npos && end > 0;) {
    const fs::path source = fs::path(spec.substr(0, end));
    if (fs::weakly_canonical(source.is_absolute() ? source : fs::path(cwd) / source, ec) == target) return true;
    end = spec.rfind(':', end - 1);
  }
  return false;
}

std::string replaced(std::string word, const Place& p) {
  for (size_t at; (at = word.find('@')) != std::string::npos;) word.replace(at, 1, p.out + "/");
  for (size_t at; (at = word.find('%')) != std::string::npos;) word.replace(at, 1, p.show);
  return word;
}
}  // namespace

// No leak check at the end either (see the top).
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

std::atomic<time_t> run_started_s{0};  // when the run now going on began, or 0

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  main_thread_signals::hold();  // for the threads started from here on (see the header)
  fuzzer_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(fuzzer_stderr)));  // and theirs
  // The watchdog: a run that takes more than a minute is a hang.
  std::thread([] {
    for (;;) {
      sleep(1);
      const time_t started = run_started_s;
      if (started && time(nullptr) - started > 60) finding("a run took more than a minute");
    }
  }).detach();
  // The folders go with the process.
  place();  // made before the handler is registered, so that it is gone only after it has run
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(place().base, ec);
  });
  return 0;
}

namespace {
// A plain name for a file of the target's (letters, digits, '.', '-', '_', not hidden), or
// FALLBACK.
std::string plain_name(const std::string& name, const char* fallback) {
  const bool plain = !name.empty() && name.size() <= 64 && name[0] != '.' &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       return std::isalnum(uint8_t(c)) || c == '.' || c == '-' || c == '_';
                     });
  return plain ? name : fallback;
}

// What the input's '+' words set up, for every command of the line.
struct Setup {
  std::string raw_name;        // +raw=NAME
  std::string exe = "script";  // +mz, +none
  bool font = false;           // +font: the rest of the input is the PC's font
  std::string link;            // +link=NAME: OUT/NAME is a link to the victim file
  std::string body;            // what install.win (or the raw file, or the font) holds
  std::string script;          // install.win
  std::string show_file;       // the file the rest of the input went to
};

const char victim_text[] = "a file that is not winshow's\n";
const char font_show[] = "OA 1,1,1,60,10,1,7,0,7,0,0\nLAC 1,the PC's font\nP 1\n";

// Runs the command WORDS on the show SETUP made, and checks what it did.
void run_command(const std::vector<std::string>& words, const Setup& setup) {
  const Place& p = place();
  std::error_code ec;
  std::vector<std::string> argv{"winshow"};
  bool show_named = false;
  for (const std::string& w : words) {
    show_named = show_named || w.find('%') != std::string::npos;
    argv.push_back(replaced(w, p));
  }
  const std::string& raw_name = setup.raw_name;
  const std::string& body = setup.body;
  const bool gallery = argv.size() > 1 && argv[1] == "gallery";
  const std::string& show_file = setup.show_file;
  if (!show_named && !gallery) {
    argv.push_back("-C");
    argv.push_back(raw_name.empty() ? p.show : show_file);
  }
  // What the command line asks for, as the program's own parser reads it.
  Options o;
  std::string parse_error;
  const bool parsed = !gallery && parse_options(argv, o, parse_error);
  const bool the_show = parsed && raw_name.empty() && (o.dir == p.show || o.dir == p.show + "/");
  const bool utf8 = o.encoding == ShowEncoding::utf8;

  Captured in{STDIN_FILENO}, out{STDOUT_FILENO}, err{STDERR_FILENO};
  SavedSignals signals;
  signals.save();
  // The fuzzer's timer (SIGALRM) would end the run as a signal sent to winshow does: it is
  // ignored while the program runs, which the headless host leaves so, and the watchdog
  // stands in for it.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGALRM, &ignore, nullptr);
  const int descriptors = open_descriptors();
  // The show's folder as it was, to tell an output written from a file left as it was.
  std::map<std::string, std::string> show_before;
  {
    std::vector<std::string> files;
    walk(p.show, files);
    for (const std::string& f : files) show_before[fs::path(f).lexically_normal().string()] = read_file(f);
  }
  if (setup.font) setenv("WINSHOW_PC_FONT", show_file.c_str(), 1);
  std::fflush(nullptr);
  in.begin(body);
  out.begin();
  err.begin();
  const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || chdir(p.cwd.c_str()) != 0) finding("cannot go to the run's folder");
  int status = -1;
  run_started_s = time(nullptr);
  {
    ways_out::Run run;
    try {
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      status = winshow_program_main(int(argv.size()), args.data());
    } catch (const ways_out::Ended& e) {
      status = e.status;
    }
  }
  run_started_s = 0;
  std::fflush(nullptr);
  if (fchdir(here) != 0) finding("cannot come back from the run's folder");
  close(here);
  const std::string printed = out.end(), told = err.end();
  in.end();
  unsetenv("WINSHOW_PC_FONT");
  signals.restore();
  check_begin(nullptr);  // the check's state lets its drive go (the program keeps it to its end)
  check_end();
  reset_system();
  notes_reset();
  run_reset();

  // --html keeps its page's run, and with it the page's folder, in a static of its own until the
  // program's end: only another --html lets it go.
  const bool keeps_page = parsed && !o.html.empty();
  if (open_descriptors() > descriptors + (keeps_page ? 1 : 0)) {
    if (getenv("RUN_FUZZ_FDS")) std::system(("ls -l /proc/" + std::to_string(getpid()) + "/fd >&2").c_str());
    finding("the run left descriptors open");
  }
  if (!(status >= 0 && status <= 7) && status != 130)
    finding("the status " + std::to_string(status) + ", which winshow does not give");
  if ((status == 2 || status == 3 || status == 5 || status == 6) && told.empty())
    finding("status " + std::to_string(status) + " without a message");
  check_stderr(told);
  // The file the rest of the input went to is the show's own when the run reads the show from
  // it, or (as its install.win or install.exe) from its folder; a file of that folder that the
  // run does not read from is any other file, which an output may name.
  bool shows_own = !parsed || gallery;
  std::vector<std::string> sources = o.check_dirs;
  sources.push_back(o.dir);
  const bool install_name = raw_name.empty() || strcasecmp(raw_name.c_str(), "install.win") == 0 ||
                            strcasecmp(raw_name.c_str(), "install.exe") == 0;
  for (const std::string& source : sources)
    shows_own = shows_own || source_is(source, show_file, p.cwd) || (install_name && source_is(source, p.show, p.cwd));
  if ((shows_own && read_file(show_file) != body) ||
      (setup.font && read_file(p.show + "/install.win") != font_show))
    finding("the show's own file was changed");
  if (read_file(p.base + "/victim") != victim_text) finding("a file behind a planted link was written");
  struct stat st;
  if (!setup.link.empty() && (lstat((p.out + "/" + setup.link).c_str(), &st) != 0 || !S_ISLNK(st.st_mode)))
    finding("the link planted at " + setup.link + " was replaced");
  std::vector<std::string> show_files;
  walk(p.show, show_files);
  for (const std::string& f : show_files)
    if (temporary_name(f.substr(f.rfind('/') + 1), argv)) finding("a temporary file was left among the show's: " + f);
  check_outputs(p.out, argv, parsed ? &o : nullptr, p.cwd, show_before);
  const bool converts_show = parsed && !o.convert_to.empty() && !o.operands.empty() &&
                             (o.operands.front() == "-" || o.operands.front() == show_file);
  if (converts_show && status == 0) {
    const std::vector<uint8_t> bytes(body.begin(), body.end());
    std::string want;
    if (o.convert_to == "utf-8") {
      want = cp437_to_utf8(bytes);
    } else {
      const std::vector<uint8_t> b = utf8_to_cp437(bytes).bytes;
      want.assign(b.begin(), b.end());
    }
    if (printed != want) finding("--convert-to printed other than the conversion of the file");
  }
  // A recording to standard output is whole there.
  if (parsed && o.convert_to.empty() && !o.check && (status == 0 || status == 1)) {
    if (o.record == "-")
      if (const std::string problem = oracle::cast_problem(printed); !problem.empty())
        finding("the cast on standard output is not whole: " + problem);
    if (o.gif == "-" && o.record != "-")
      if (const std::string problem = gif_problem(printed); !problem.empty())
        finding("the GIF on standard output is not whole: " + problem);
  }
  const bool checks_show = parsed && o.check && o.convert_to.empty() &&
                           (o.check_dirs.empty() ? the_show : o.check_dirs.size() == 1 && raw_name.empty() &&
                                                                  (o.check_dirs[0] == p.show || o.check_dirs[0] == p.show + "/"));
  if (checks_show && !o.help && !o.version && (status == 0 || status == 1)) check_report_lines(printed, o.json);
  if (the_show && !o.html.empty() && !o.check && o.convert_to.empty() && !o.help && !o.version && status == 0) {
    const std::string page = read_file(o.html[0] == '/' ? o.html : p.cwd + "/" + o.html);
    if (page.empty()) finding("--html ended with status 0 and no page");
    check_page(page, setup.script, utf8);
  }
  // The gallery's folders: every one made under OUT with a manifest. Only the show's folder as
  // the one source is known to hold one show.
  if (gallery && status == 0) {
    const bool plain = raw_name.empty() && argv.size() == 4 && argv[3] == p.show;
    for (const auto& e : fs::directory_iterator(p.out, ec))
      if (fs::exists(e.path() / "manifest.jsonl")) check_gallery(e.path().string(), plain ? 1 : 0);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  main_thread_signals::release();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  const std::string_view line = input.substr(0, line_end);
  Setup setup;
  setup.body = line_end == std::string_view::npos ? std::string() : std::string(input.substr(line_end + 1));
  // The commands of the line, split at the word ";" (three at most), and the '+' words.
  std::vector<std::vector<std::string>> commands(1);
  size_t words = 0;
  for (size_t i = 0; i < line.size() && words < 48;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) {
      // A word as a program is handed it, and as the oracles must read it: up to a 0 in it.
      std::string w(line.substr(i, j - i));
      w.resize(std::strlen(w.c_str()));
      ++words;
      if (!kept_inside(w)) return 0;  // it could write outside the target's folders
      if (w == ";") {
        if (commands.size() < 3) commands.emplace_back();
      } else if (w.rfind("+raw=", 0) == 0) {
        setup.raw_name = plain_name(w.substr(5), "show.bin");
      } else if (w.rfind("+link=", 0) == 0) {
        setup.link = plain_name(w.substr(6), "exit.png");
      } else if (w == "+mz" || w == "+none") {
        setup.exe = w.substr(1);
      } else if (w == "+font") {
        setup.font = true;
      } else {
        commands.back().push_back(w);
      }
    }
    i = j;
  }
  if (setup.font) setup.raw_name.clear();
  const Place& p = place();
  std::error_code ec;
  fs::remove_all(p.base, ec);
  if (!fs::create_directories(p.show, ec) || !fs::create_directories(p.out, ec) ||
      !fs::create_directories(p.cwd, ec))
    finding("cannot make the folders");
  setup.show_file = p.show + "/" + (setup.font ? "font.psf" : setup.raw_name.empty() ? "install.win" : setup.raw_name);
  setup.script = setup.font ? font_show : setup.body;
  write_file(setup.show_file, setup.body);
  if (setup.font) write_file(p.show + "/install.win", font_show);
  // The show's install.exe, unless the rest of the input is that file.
  const bool raw_exe = setup.show_file == p.show + "/install.exe";
  if (setup.exe == "script" && !raw_exe) write_file(p.show + "/install.exe", "#!/bin/sh\necho installed\n", 0755);
  if (setup.exe == "mz" && !raw_exe) write_file(p.show + "/install.exe", "MZ\x90\0", 0644);
  write_file(p.base + "/victim", victim_text);
  if (!setup.link.empty() && symlink((p.base + "/victim").c_str(), (p.out + "/" + setup.link).c_str()) != 0)
    finding("cannot plant a link");
  for (const std::vector<std::string>& command : commands) run_command(command, setup);
  return 0;
}
