// The gallery: walking the sources, a pool of worker processes, records, the manifest and the
// index page, resuming, shards and merging.
//
// The parent starts its workers, then walks the sources, giving each show to an idle worker as
// soon as the walk finds it (the walk and the rendering overlap; the records are sorted only when
// the manifest is made, so the gallery is the same whatever the order the shows were done in). A
// worker renders a show at a time: it runs winshow in processes forked for it (the headless
// render with its outputs, --check, the page), each under a time limit, in a fresh folder
// OUTDIR/.tmp-ID-PID, and moves the folder to OUTDIR/shows/ID in one rename (an older one is
// renamed away first and removed), then sends the show's record back. The parent appends every
// record to the journal at once, and at the end writes the manifest and the index. Every file is
// written by the outputs' own writer (host/tables/whole_file.h): in a folder opened once, under a
// temporary name, then renamed, so none is ever seen half written; a link planted at any name
// the gallery writes is refused, never followed nor replaced, and a manifest or index that cannot
// be written whole ends the run with the status of an output not written.
#include "cli/gallery.h"

#include <dirent.h>
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <nettle/sha2.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "cli/html_page.h"
#include "cli/options.h"
#include "cli/run.h"
#include "cli/web_player.h"
#include "host/system/source.h"
#include "host/tables/whole_file.h"

namespace fs = std::filesystem;

namespace {
// ---- Text: JSON, HTML and the terminal ------------------------------------------------------

// The length of the valid UTF-8 sequence at S[I], or 0 when none starts there.
size_t utf8_length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  if (n == 2 && c < 0xC2) return 0;
  return n;
}

// TEXT as a JSON string: bytes that are not UTF-8 become the characters of the same number.
std::string json_string(const std::string& text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = utf8_length(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F || n == 0) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
      i += 1;
      continue;
    } else {
      out.append(text, i, n);
      i += n;
      continue;
    }
    i += 1;
  }
  return out + "\"";
}

// The JSON string that starts at LINE[I] (its opening quote), decoded; I ends past it.
std::string json_decode_string(const std::string& line, size_t& i) {
  std::string out;
  if (i >= line.size() || line[i] != '"') return out;
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    if (++i >= line.size()) break;
    switch (line[i]) {
      case 'n': out += '\n'; break;
      case 'u': {
        unsigned v = 0;
        std::from_chars(line.data() + i + 1, line.data() + std::min(line.size(), i + 5), v, 16);
        // Only the codes json_string writes this way: bytes below 100h.
        out += char(v & 0xFF);
        i += 4;
        break;
      }
      default: out += line[i];
    }
  }
  ++i;
  return out;
}

// The value of the string field KEY of the record LINE (as json_string wrote it); empty when
// there is none. A key cannot be mistaken inside a string: its quotes would be escaped there.
std::string field(const std::string& line, const std::string& key) {
  const std::string pattern = "\"" + key + "\":";
  size_t at = line.find(pattern);
  if (at == std::string::npos) return {};
  at += pattern.size();
  if (at < line.size() && line[at] == '"') return json_decode_string(line, at);
  size_t end = line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

// The strings of the array field KEY of LINE.
std::vector<std::string> array_field(const std::string& line, const std::string& key) {
  std::vector<std::string> out;
  const std::string pattern = "\"" + key + "\":[";
  size_t at = line.find(pattern);
  if (at == std::string::npos) return out;
  at += pattern.size();
  while (at < line.size() && line[at] == '"') {
    out.push_back(json_decode_string(line, at));
    if (at < line.size() && line[at] == ',') ++at;
  }
  return out;
}

// TEXT for an HTML page: markup characters as references, bytes that are not UTF-8 as the
// characters of the same number.
std::string html(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = utf8_length(text, i);
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (c == '\'') out += "&#39;";
    else if (n == 0 || c < 0x20 || c == 0x7F) out += "&#" + std::to_string(c) + ";";
    else {
      out.append(text, i, n);
      i += n;
      continue;
    }
    i += 1;
  }
  return out;
}

std::string hex_of(const uint8_t* bytes, size_t n) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 15];
  }
  return out;
}

std::string sha256_hex(const std::string& text) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
  return hex_of(digest, sizeof digest);
}

// ---- Folders ---------------------------------------------------------------------------------

// Makes DIR a folder of its own (not a link); false with WHY.
bool real_dir(const std::string& dir, std::string& why) {
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    why = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    why = "it is not a folder (a link is not followed)";
    return false;
  }
  return true;
}

// The lines of PATH (none when it is missing).
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return lines;
  std::string line;
  char piece[65536];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) {
    for (size_t at = 0; at < n;) {
      const char* end = static_cast<const char*>(std::memchr(piece + at, '\n', n - at));
      if (!end) {
        line.append(piece + at, n - at);
        break;
      }
      line.append(piece + at, size_t(end - (piece + at)));
      if (!line.empty()) lines.push_back(line);
      line.clear();
      at = size_t(end - piece) + 1;
    }
  }
  std::fclose(f);
  return lines;  // a last line without its line feed was cut off in writing: left out
}

// ---- Options ---------------------------------------------------------------------------------

struct GalleryOptions {
  std::string out;
  std::vector<std::string> sources;  // or, with merge, the parts
  bool merge = false;
  bool quiet = false;
  int jobs = 0;
  int shard = 1, shards = 1;
  Display display = Display::ega;
  int timeout_s = 60;
};

const char* gallery_usage =
    "usage: winshow gallery [-j N] [-q] [--shard K/N] [--display KIND] [--timeout S]\n"
    "                       OUTDIR SOURCE...\n"
    "       winshow gallery --merge OUTDIR PART...\n"
    "Renders every show of the SOURCEs (folders, disk images, archives) into OUTDIR:\n"
    "index.html, manifest.jsonl and shows/ID/ with show.gif, show.cast, check.txt and\n"
    "pauses/NNNN.png. A show already rendered with the same script and options is skipped.\n"
    "  -j, --jobs N      render N shows at once (default: the number of cores)\n"
    "  -q, --quiet       no progress on standard error\n"
    "  --shard K/N       render only part K of N (by the shows' IDs); join with --merge\n"
    "  --display KIND    ega (default), cga, mono or bw\n"
    "  --timeout S       a show's rendering is stopped after S seconds (default 60)\n"
    "  --merge           join the galleries PART... into OUTDIR\n"
    "Exit status: 0 every show rendered; 2 a bad command line or OUTDIR not writable;\n"
    "3 the manifest or the index could not be written whole; 7 some source could not be\n"
    "read or some show not rendered (the manifest says why).\n";

int gallery_usage_error(const std::string& message) {
  std::fprintf(stderr, "winshow: gallery: %s (try winshow gallery --help)\n", shown(message).c_str());
  return 2;
}

bool parse_gallery(const std::vector<std::string>& args, GalleryOptions& o, std::string& error,
                   bool& help) {
  std::vector<std::string> words{"winshow gallery"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  static const option longs[] = {
      {"jobs", required_argument, nullptr, 'j'},    {"quiet", no_argument, nullptr, 'q'},
      {"shard", required_argument, nullptr, 's'},   {"display", required_argument, nullptr, 'd'},
      {"timeout", required_argument, nullptr, 't'}, {"merge", no_argument, nullptr, 'm'},
      {"help", no_argument, nullptr, 'h'},          {nullptr, 0, nullptr, 0}};
  opterr = 0;
  optind = 0;
  for (;;) {
    const int c = getopt_long(int(words.size()), argv.data(), ":j:qh", longs, nullptr);
    if (c == -1) break;
    const std::string v = optarg ? optarg : "";
    auto number = [&](int& out, int min) {
      int n = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || p != v.data() + v.size() || n < min) return false;
      out = n;
      return true;
    };
    switch (c) {
      case 'j':
        if (!number(o.jobs, 1)) return error = "bad -j '" + v + "' (expected a number from 1)", false;
        break;
      case 'q': o.quiet = true; break;
      case 's': {
        const size_t slash = v.find('/');
        int k = 0, n = 0;
        const std::string a = v.substr(0, slash), b = slash == std::string::npos ? "" : v.substr(slash + 1);
        auto ka = std::from_chars(a.data(), a.data() + a.size(), k);
        auto nb = std::from_chars(b.data(), b.data() + b.size(), n);
        if (slash == std::string::npos || ka.ec != std::errc() || ka.ptr != a.data() + a.size() ||
            nb.ec != std::errc() || nb.ptr != b.data() + b.size() || n < 1 || k < 1 || k > n)
          return error = "bad --shard '" + v + "' (expected K/N with 1 <= K <= N)", false;
        o.shard = k;
        o.shards = n;
        break;
      }
      case 'd':
        if (!display_by_name(v, o.display))
          return error = "bad --display '" + v + "' (expected ega, cga, mono or bw)", false;
        break;
      case 't':
        if (!number(o.timeout_s, 1)) return error = "bad --timeout '" + v + "' (expected seconds from 1)", false;
        break;
      case 'm': o.merge = true; break;
      case 'h': help = true; return true;
      case ':': return error = "option '" + std::string(argv[optind - 1]) + "' needs an argument", false;
      default: return error = "unknown option '" + std::string(argv[optind - 1]) + "'", false;
    }
  }
  for (int i = optind; i < int(words.size()); ++i) {
    if (o.out.empty()) o.out = argv[i];
    else o.sources.push_back(argv[i]);
  }
  if (o.out.empty() || o.sources.empty())
    return error = o.merge ? "--merge needs OUTDIR and at least one PART" : "needs OUTDIR and at least one SOURCE", false;
  return true;
}

// ---- The plan --------------------------------------------------------------------------------

// One record to be: a show to render, or something that cannot be read.
struct Job {
  std::string source, path;  // as the record names them
  std::string id;            // 16 hex digits
  std::string sha256;        // of the script; empty for what cannot be read
  std::string why;           // for what cannot be read
};

std::string job_key(const std::string& source, const std::string& path) { return source + '\0' + path; }

std::string show_id(const std::string& source, const std::string& path) {
  return sha256_hex(job_key(source, path)).substr(0, 16);
}

// Part K of N that ID falls to (from 1).
int shard_of(const std::string& id, int shards) {
  uint64_t v = 0;
  std::from_chars(id.data(), id.data() + id.size(), v, 16);
  return int(v % uint64_t(shards)) + 1;
}

// The largest script the gallery renders: a show reads at most 1000 lines of 79 characters, so a
// larger one is a mistake or an attack.
constexpr uint64_t script_max_bytes = uint64_t(64) << 20;

// The SHA-256 of the script SCRIPT of PLACE, read in pieces; empty with WHY when it cannot be read.
std::string script_hash(const FoundShow& show, std::string& why) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  HostRead r;
  uint64_t total = 0;
  bool too_large = false;
  if (std::unique_ptr<Drive> drive = show.place.container_drive()) {
    r = read_drive_file_pieces(*drive, show.script, [&](std::span<const uint8_t> piece) {
      sha256_update(&ctx, piece.size(), piece.data());
      total += piece.size();
      too_large = total > script_max_bytes;
      return !too_large;
    });
  } else {
    std::string whyf;
    std::shared_ptr<ByteSource> s = file_byte_source(show.place.host_dir + "/" + show.script, whyf);
    if (s) {
      r.found = true;
      std::vector<uint8_t> piece(drive_piece_bytes);
      too_large = s->size() > script_max_bytes;
      for (uint64_t at = 0; at < s->size() && !too_large;) {
        const size_t n = size_t(std::min<uint64_t>(piece.size(), s->size() - at));
        if (!s->read_at(at, std::span<uint8_t>(piece.data(), n))) {
          r.read_error = true;
          break;
        }
        sha256_update(&ctx, n, piece.data());
        at += n;
      }
    }
  }
  if (too_large) {
    why = "its " + show.script + " is larger than " + std::to_string(script_max_bytes >> 20) +
          " MiB, more than any show holds";
    return {};
  }
  if (!r.found || r.read_error) {
    why = "its " + show.script + " cannot be read";
    return {};
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
  return hex_of(digest, sizeof digest);
}

// The command-line word that picks the show PATH of SOURCE.
std::string source_word(const std::string& source, const std::string& path) {
  return path.empty() ? source : source + ":" + path;
}

// Walks every source of O, giving FOUND each job as the walk comes to it (a show, or something
// that cannot be read), each source and path once: in the sources' order, each in name order.
void plan(const GalleryOptions& o, const std::function<void(Job)>& found) {
  std::set<std::string> seen;
  auto add = [&](Job j) {
    if (!seen.insert(job_key(j.source, j.path)).second) return;
    j.id = show_id(j.source, j.path);
    found(std::move(j));
  };
  for (const std::string& word : o.sources) {
    std::string source, inner;
    if (!split_source(word, source, inner)) {
      add(Job{word, "", "", "", "it is not there"});
      continue;
    }
    ResolvedSource top = resolve_source(source + (inner.empty() ? ":." : ":" + inner));
    if (top.status == SourceStatus::missing || top.status == SourceStatus::unreadable) {
      add(Job{source, inner, "", "", top.why});
      continue;
    }
    walk_shows(top.place, inner,
               [&](const FoundShow& show) {
                 Job j{source, show.path, "", "", ""};
                 j.sha256 = script_hash(show, j.why);
                 add(std::move(j));
                 return true;
               },
               [&](const SourceTrouble& t) { add(Job{source, t.path, "", "", t.why}); });
  }
}

// Whether this winshow carries the web player, so that each show gets its page (--html).
bool with_pages() { return !web_page_program().empty() && !web_page_template().empty(); }

// The options a show is rendered with, as its record names them: a record of other options (or
// made without the page) is rendered again.
std::string options_text(const GalleryOptions& o) {
  return std::string("--display ") + display_name(o.display) + (with_pages() ? " --html" : "");
}

// ---- Records ---------------------------------------------------------------------------------

std::string unreadable_record(const Job& j) {
  return "{\"source\":" + json_string(j.source) + ",\"path\":" + json_string(j.path) +
         ",\"id\":" + json_string(j.id) + ",\"status\":\"unreadable\",\"why\":" + json_string(j.why) + "}";
}

// The record of a show whose rendering did not end as it should.
std::string failed_record(const Job& j, const std::string& options, const std::string& why) {
  return "{\"source\":" + json_string(j.source) + ",\"path\":" + json_string(j.path) +
         ",\"id\":" + json_string(j.id) + ",\"sha256\":" + json_string(j.sha256) +
         ",\"options\":" + json_string(options) + ",\"status\":\"failed\",\"why\":" + json_string(why) + "}";
}

// The time of the last event of the cast at PATH, in seconds ("0.00" when none).
std::string cast_length(const std::string& path) {
  const std::vector<std::string> lines = read_lines(path);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (!it->empty() && (*it)[0] == '[') {
      const double t = std::strtod(it->c_str() + 1, nullptr);
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", t);
      return text;
    }
  return "0.00";
}

// How the wait status STATUS of a process ended, as words; empty for an exit.
std::string ending(int status) {
  if (WIFSIGNALED(status)) return std::string("ended by signal ") + std::to_string(WTERMSIG(status)) +
                                   " (" + strsignal(WTERMSIG(status)) + ")";
  return {};
}

// The socket a worker talks to the parent on (-1 in the parent), closed in what it forks.
int worker_socket = -1;

// Runs winshow with ARGS (as its command line, without the program's name) in a child process
// of its own, standard output to the descriptor OUT_FD and standard error to ERR_FD (-1:
// /dev/null), and waits at most TIMEOUT_S seconds; the wait status, or -1 when no child could be
// made, or -2 when it was stopped at the time limit. The child is forked, not started anew: it
// has the program's pages and libraries as they are and needs no exec, which is most of what a
// small show costs.
int run_winshow_child(const std::vector<std::string>& args, int out_fd, int err_fd, int timeout_s) {
  sigset_t chld, old;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, &old);
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return -1;
  }
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // A show's process ends with its worker: none is left writing in OUTDIR unseen.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // it ended before the line above
    if (worker_socket >= 0) close(worker_socket);
    auto redirect = [](int to, int from, int flags) {
      const int f = from >= 0 ? from : open("/dev/null", flags | O_CLOEXEC);
      if (f < 0 || dup2(f, to) < 0) _exit(127);
      if (from < 0) close(f);
    };
    redirect(0, -1, O_RDONLY);
    redirect(1, out_fd, O_WRONLY);
    redirect(2, err_fd, O_WRONLY);
    std::vector<std::string> argv{"winshow"};
    argv.insert(argv.end(), args.begin(), args.end());
    const int status = winshow_main(argv);
    std::fflush(nullptr);
    _exit(status);
  }
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeout_s;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      status = -2;
      break;
    }
    timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_sec -= 1;
      left.tv_nsec += 1000000000L;
    }
    sigtimedwait(&chld, nullptr, &left);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return status;
}

// Removes PATH and all it holds, never following a link (a link is removed, not what it names).
// The file system helpers here are POSIX's, not std::filesystem's: its directory iterators
// bring the C++ streams and locales into the program, and their pages into every show's memory.
void remove_tree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(d);
      for (const std::string& name : names) remove_tree(path + "/" + name);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// The names in the folder DIR (no "." or ".."), in no order; none when it cannot be read.
std::vector<std::string> folder_names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// Removes what a rendering stopped from outside (at the time limit, by a signal) left of the
// files it was writing in DIR and DIR/pauses: their temporary names, which begin with "." (what
// it finished is whole and stays).
void remove_cut_files(const std::string& dir) {
  for (const std::string& folder : {dir, dir + "/pauses"})
    for (const std::string& name : folder_names(folder))
      if (name[0] == '.') remove_tree(folder + "/" + name);
}

// Copies FROM to TO (which must not exist): folders with what they hold, files with their
// permissions, links as links; anything else is refused. False with WHY on the first failure.
bool copy_tree(const std::string& from, const std::string& to, std::string& why) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1);
    const ssize_t n = readlink(from.c_str(), target.data(), target.size());
    if (n < 0 || symlink(std::string(target.data(), size_t(n)).c_str(), to.c_str()) != 0) {
      why = std::strerror(errno);
      return false;
    }
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    if (mkdir(to.c_str(), st.st_mode & 07777) != 0) {
      why = std::strerror(errno);
      return false;
    }
    for (const std::string& name : folder_names(from))
      if (!copy_tree(from + "/" + name, to + "/" + name, why)) return false;
    return true;
  }
  if (!S_ISREG(st.st_mode)) {
    why = from + " is not a file, a folder or a link";
    return false;
  }
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = in < 0 ? -1 : open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  bool ok = in >= 0 && out >= 0;
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno != EINTR) ok = false;
      if (w > 0) done += w;
    }
  }
  if (!ok) why = std::strerror(errno);
  if (in >= 0) close(in);
  if (out >= 0 && close(out) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  return ok;
}

// The folders of a gallery, each opened once: OUTDIR and OUTDIR/shows.
struct GalleryFolders {
  OutputFolder out, shows;
};

// Opens the folders of OUT (made by make_gallery_dirs); false once it has said why not.
bool open_gallery_folders(const std::string& out, GalleryFolders& f) {
  std::string why;
  if (!f.out.open(out, false, why) || !f.shows.open(out + "/shows", false, why)) {
    std::fprintf(stderr, "winshow: gallery: cannot write %s: %s\n", shown(out).c_str(), why.c_str());
    return false;
  }
  return true;
}

// Whether something other than a folder (a planted link, say) is at shows/ID, with WHY.
bool show_dir_in_the_way(const GalleryFolders& f, const std::string& id, std::string& why) {
  struct stat st;
  if (fstatat(f.shows.fd(), id.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return false;
  why = "its folder shows/" + id + " cannot be written: " +
        (S_ISLNK(st.st_mode) ? link_in_the_way : "something that is not a folder is in the way");
  return true;
}

// Moves the folder TEMP of OUTDIR to shows/ID in one rename, the older one renamed away first and
// removed; a link planted at shows/ID is refused, never followed nor replaced. False with WHY.
bool move_into_place(const GalleryFolders& f, const std::string& temp, const std::string& id, std::string& why) {
  if (show_dir_in_the_way(f, id, why)) return false;
  struct stat st;
  if (fstatat(f.shows.fd(), id.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    const std::string old = ".old-" + id + "-" + std::to_string(getpid());
    if (renameat(f.shows.fd(), id.c_str(), f.out.fd(), old.c_str()) == 0) remove_tree(f.out.path_of(old));
  }
  if (renameat(f.out.fd(), temp.c_str(), f.shows.fd(), id.c_str()) != 0) {
    why = "its folder shows/" + id + " cannot be written: " + std::strerror(errno);
    return false;
  }
  return true;
}

// Renders the show of J into a fresh folder of OUTDIR and moves the folder to shows/ID; gives the
// show's record (a failed one saying why when the folder cannot be made or moved into place, a
// link at shows/ID among the reasons).
std::string render_show(const GalleryOptions& o, const GalleryFolders& folders, const Job& j) {
  const std::string temp = ".tmp-" + j.id + "-" + std::to_string(getpid());
  const std::string tmp = folders.out.path_of(temp);
  const std::string options = options_text(o);
  OutputFolder here;
  auto finish = [&](const std::string& record) {
    std::string why;
    if (move_into_place(folders, temp, j.id, why)) return record;
    remove_tree(tmp);
    return failed_record(j, options, why);
  };
  remove_tree(tmp);
  std::string why;
  if (mkdirat(folders.out.fd(), temp.c_str(), 0755) != 0 || !here.open(tmp, false, why) ||
      mkdirat(here.fd(), "pauses", 0755) != 0) {
    why = std::strerror(errno);
    remove_tree(tmp);
    return failed_record(j, options, "its folder in OUTDIR cannot be made: " + why);
  }
  const std::string word = source_word(j.source, j.path);
  const char* const display = display_name(o.display);
  // What the rendering says on standard error, kept for the record in a file of no name.
  const int log = memfd_create("winshow-render-log", MFD_CLOEXEC);
  const int render = run_winshow_child({"--headless", "--no-installer", "--display", display, "--gif",
                                        tmp + "/show.gif", "--png", tmp + "/pauses", "--record",
                                        tmp + "/show.cast", "--", word},
                                       -1, log, o.timeout_s);
  std::string messages;
  if (log >= 0) {
    char text[2000];
    const ssize_t n = pread(log, text, sizeof text, 0);
    if (n > 0) messages.assign(text, size_t(n));
    close(log);
  }
  if (render == -1) return finish(failed_record(j, options, "no process could be made for it"));
  if (render == -2 || WIFSIGNALED(render)) remove_cut_files(tmp);
  if (render == -2)
    return finish(failed_record(j, options, "its rendering took more than " + std::to_string(o.timeout_s) +
                                                " s and was stopped"));
  if (WIFSIGNALED(render)) return finish(failed_record(j, options, "its rendering " + ending(render)));
  const int exit_status = WEXITSTATUS(render);
  if (exit_status != 0 && exit_status != 1) {
    std::string said = messages;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    if (said.rfind("winshow: ", 0) == 0) said = said.substr(9);
    return finish(failed_record(j, options, "winshow ended with status " + std::to_string(exit_status) +
                                                (said.empty() ? "" : ": " + said)));
  }
  // The findings go to check.txt whole: kept when the check ended by itself, else none.
  WholeFile check_file;
  const bool check_begun = check_file.begin(here, "check.txt", why);
  const int check = check_begun ? run_winshow_child({"--check", "--display", display, "--", word},
                                                    check_file.fd(), -1, o.timeout_s)
                                : -1;
  const bool checked = check >= 0 && WIFEXITED(check) && check_file.commit(why);
  if (!checked) check_file.abandon();
  // The page that plays the show in a browser; a show whose page cannot be made keeps the rest.
  bool page = false;
  if (with_pages()) {
    const int html = run_winshow_child({"--html", tmp + "/show.html", "--display", display, "--", word}, -1,
                                       -1, o.timeout_s);
    struct stat st;
    page = html >= 0 && WIFEXITED(html) && WEXITSTATUS(html) == 0 && lstat((tmp + "/show.html").c_str(), &st) == 0;
    if (!page) unlink((tmp + "/show.html").c_str());
  }
  std::vector<std::string> findings;
  for (const std::string& line : read_lines(tmp + "/check.txt"))
    if (line.find(": warning: ") != std::string::npos || line.find(": error: ") != std::string::npos)
      findings.push_back(line);
  std::vector<std::string> pngs;
  for (const std::string& name : folder_names(tmp + "/pauses")) pngs.push_back(name);
  std::sort(pngs.begin(), pngs.end());
  int pauses = 0;
  for (const std::string& p : pngs)
    if (p != "exit.png") ++pauses;
  const std::string rel = "shows/" + j.id + "/";
  std::vector<std::string> outputs{rel + "show.gif", rel + "show.cast"};
  if (checked) outputs.push_back(rel + "check.txt");
  if (page) outputs.push_back(rel + "show.html");
  for (const std::string& p : pngs) outputs.push_back(rel + "pauses/" + p);
  std::string record = "{\"source\":" + json_string(j.source) + ",\"path\":" + json_string(j.path) +
                       ",\"id\":" + json_string(j.id) + ",\"sha256\":" + json_string(j.sha256) +
                       ",\"options\":" + json_string(options) + ",\"status\":\"rendered\"" +
                       ",\"exit_status\":" + std::to_string(exit_status) +
                       ",\"pauses\":" + std::to_string(pauses) + ",\"length\":" + cast_length(tmp + "/show.cast") +
                       ",\"check_status\":" +
                       std::to_string(check >= 0 && WIFEXITED(check) ? WEXITSTATUS(check) : -1) +
                       ",\"findings\":[";
  for (size_t i = 0; i < findings.size(); ++i) record += (i ? "," : "") + json_string(findings[i]);
  record += "],\"outputs\":[";
  for (size_t i = 0; i < outputs.size(); ++i) record += (i ? "," : "") + json_string(outputs[i]);
  record += "],\"messages\":" + json_string(messages) + "}";
  return finish(record);
}

// ---- The workers -----------------------------------------------------------------------------
//
// The workers are started before the sources are walked, so that each is a copy of a small
// process whatever the collection's size, and they live for the whole run: the parent gives each
// a show at a time over a socket of its own (a line: the show's job), and the worker answers
// with the show's record (a line: the largest resident set of its processes so far in KiB, a
// space, the record). A worker runs nothing of a show itself: every rendering is a process it
// forks (run_winshow_child), so a show that crashes or hangs costs only its own record. A worker
// that ends all the same costs the record of the show it had (saying how it ended), and another
// takes its place.

// Sends all of TEXT on the socket FD, never raising SIGPIPE; false when the other end is gone.
bool send_all(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// The line that gives the worker the job J.
std::string job_line(const Job& j) {
  return "{\"source\":" + json_string(j.source) + ",\"path\":" + json_string(j.path) + ",\"id\":" +
         json_string(j.id) + ",\"sha256\":" + json_string(j.sha256) + "}\n";
}

// A worker's life: a job at a time from SOCKET until the parent closes it.
[[noreturn]] void worker_main(const GalleryOptions& o, const GalleryFolders& folders, int socket) {
  worker_socket = socket;
  // A show's page is one file of its folder, which is moved into place whole with the GIF, the
  // PNGs and the cast, none of them flushed to the disk first: flushing the page alone would make
  // the folder no safer, and would have every worker wait for the disk once a show.
  set_page_sync(false);
  std::string in;
  char piece[4096];
  for (;;) {
    size_t end;
    while ((end = in.find('\n')) == std::string::npos) {
      const ssize_t n = read(socket, piece, sizeof piece);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(0);
      in.append(piece, size_t(n));
    }
    const std::string line = in.substr(0, end);
    in.erase(0, end + 1);
    const Job j{field(line, "source"), field(line, "path"), field(line, "id"), field(line, "sha256"), ""};
    const std::string record = render_show(o, folders, j);
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    if (!send_all(socket, std::to_string(std::max(self.ru_maxrss, children.ru_maxrss)) + " " + record + "\n"))
      _exit(3);
  }
}

// One worker as the parent sees it.
struct Worker {
  pid_t pid = -1;
  int socket = -1;  // -1: none (ended, or none could be started)
  bool busy = false;
  size_t job = 0;  // the index of its show, when busy
  std::string in;  // what it has sent of its answer
};

// Starts the worker W (W.socket is -1), closing in it the sockets of the other WORKERS; false
// when none could be made.
bool start_worker(const GalleryOptions& o, const GalleryFolders& folders, std::vector<Worker>& workers,
                  Worker& w) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (pid == 0) {
    close(ends[0]);
    for (const Worker& other : workers)
      if (other.socket >= 0) close(other.socket);
    worker_main(o, folders, ends[1]);
  }
  close(ends[1]);
  w = Worker{pid, ends[0], false, 0, {}};
  return true;
}

// Whether every output the record LINE names is in OUT.
bool outputs_present(const std::string& out, const std::string& line) {
  for (const std::string& p : array_field(line, "outputs")) {
    struct stat st;
    if (lstat((out + "/" + p).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  }
  return true;
}

// ---- Progress --------------------------------------------------------------------------------

// The progress of a run on standard error. Shows are rendered while the sources are still being
// walked, when the total is not known yet: what is done by then is told once the walk ends, so
// that every figure shown is out of the true total.
struct Progress {
  bool quiet = false, tty = false;
  bool counted = false;  // whether the total is known
  size_t total = 0, done = 0;
  timespec start{};
  double last_draw = -1;
  std::vector<std::pair<std::string, std::string>> held;  // the lines of shows done before the total

  double elapsed() const {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
  }

  // Starts the clock, as the first shows are given out.
  void begin() {
    clock_gettime(CLOCK_MONOTONIC, &start);
    tty = isatty(STDERR_FILENO);
  }

  // The walk has ended with N shows to render: what was held back is told.
  void total_known(size_t n) {
    total = n;
    counted = true;
    if (quiet) return;
    if (!tty) {
      for (size_t k = 0; k < held.size(); ++k) say(k + 1, held[k].first, held[k].second);
    } else if (done > 0) {
      draw();
    }
    std::vector<std::pair<std::string, std::string>>().swap(held);
  }

  // One show more is done: WHAT, which went HOW.
  void step(const std::string& what, const std::string& how) {
    ++done;
    if (quiet) return;
    if (!counted) {
      if (!tty) held.emplace_back(what, how);
      return;
    }
    if (!tty) return say(done, what, how);
    if (done != total && elapsed() - last_draw < 0.1) return;
    draw();
  }

  // The plain line of the show NUMBER, WHAT, which went HOW.
  void say(size_t number, const std::string& what, const std::string& how) const {
    std::fprintf(stderr, "winshow: gallery: %zu/%zu %s: %s\n", number, total, shown(what).c_str(), how.c_str());
  }

  // Redraws the bar in place.
  void draw() {
    const double t = elapsed();
    const double rate = t > 0 ? double(done) / t : 0;
    last_draw = t;
    const double left = rate > 0 ? double(total - done) / rate : 0;
    char figures[96];
    std::snprintf(figures, sizeof figures, "] %zu/%zu  %.1f shows/s  %d:%02d left", done, total, rate,
                  int(left) / 60, int(left) % 60);
    // One line that the terminal never wraps (a wrapped line could not be redrawn in place): one
    // cell short of the width, as it is now, the bar taking what the figures leave (30 at most).
    winsize ws{};
    const int columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
    const std::string head = "winshow: gallery [";
    const int width = std::clamp(columns - 1 - int(head.size() + std::strlen(figures)), 5, 30);
    const int filled = total ? int(size_t(width) * done / total) : width;
    std::string line = head + std::string(size_t(filled), '#') + std::string(size_t(width - filled), ' ') + figures;
    if (int(line.size()) > columns - 1) line.resize(size_t(std::max(columns - 1, 0)));
    std::fprintf(stderr, "\r\x1b[K%s", line.c_str());
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
  }
};

// ---- The index page --------------------------------------------------------------------------

std::string index_page(const std::vector<std::string>& records) {
  size_t rendered = 0, troubled = 0;
  for (const std::string& r : records) (field(r, "status") == "rendered" ? rendered : troubled)++;
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>winshow gallery</title>\n<style>\n"
      "body{font-family:sans-serif;background:#202020;color:#e0e0e0;margin:1em}\n"
      "a{color:#8cf}.shows{display:flex;flex-wrap:wrap;gap:1em;padding:0;list-style:none}\n"
      ".show{width:360px;background:#303030;padding:.5em}\n"
      ".show img{width:360px;height:200px;display:block;image-rendering:pixelated}\n"
      ".none{width:360px;height:200px;background:#000;color:#f88;overflow:auto}\n"
      ".where{font-family:monospace;word-break:break-all}.bad{color:#f88}\n"
      "</style>\n</head>\n<body>\n<h1>winshow gallery</h1>\n<p>" +
      std::to_string(rendered) + " shows rendered, " + std::to_string(troubled) +
      " not.</p>\n<ul class=\"shows\">\n";
  for (const std::string& r : records) {
    const std::string status = field(r, "status"), id = field(r, "id");
    const std::string where = source_word(field(r, "source"), field(r, "path"));
    page += "<li class=\"show\">\n";
    if (status != "rendered") {
      page += "<div class=\"none\">" + html(field(r, "why")) + "</div>\n<p class=\"where\">" + html(where) +
              "</p>\n<p class=\"bad\">" + (status == "unreadable" ? "cannot be read" : "not rendered") +
              "</p>\n</li>\n";
      continue;
    }
    const std::vector<std::string> outputs = array_field(r, "outputs");
    std::string thumb, first_png;
    for (const std::string& p : outputs)
      if (p.size() > 4 && p.compare(p.size() - 4, 4, ".png") == 0) {
        if (first_png.empty()) first_png = p;
        if (thumb.empty() && p.find("/exit.png") == std::string::npos) thumb = p;
      }
    if (thumb.empty()) thumb = first_png;
    const std::string rel = "shows/" + id + "/";
    page += "<a href=\"" + html(rel + "show.gif") + "\"><img src=\"" + html(thumb) +
            "\" alt=\"the first pause of " + html(where) + "\" width=\"720\" height=\"400\"></a>\n";
    const std::vector<std::string> findings = array_field(r, "findings");
    const std::string counted = std::to_string(findings.size()) + (findings.size() == 1 ? " finding" : " findings");
    // A show whose check did not end has no check.txt to link.
    const bool checked = std::find(outputs.begin(), outputs.end(), rel + "check.txt") != outputs.end();
    const std::string pauses = field(r, "pauses");
    page += "<p class=\"where\">" + html(where) + "</p>\n<p>" + pauses + (pauses == "1" ? " pause, " : " pauses, ") +
            field(r, "length") + " s" + (field(r, "exit_status") == "0" ? "" : ", ended with status " + field(r, "exit_status")) +
            ", " + (checked ? "<a href=\"" + html(rel + "check.txt") + "\">" + counted + "</a>" : counted + " (not checked)") +
            "</p>\n<p>";
    page += "<a href=\"" + html(rel + "show.gif") + "\">GIF</a> · <a href=\"" + html(rel + "show.cast") +
            "\">cast</a>";
    if (std::find(outputs.begin(), outputs.end(), rel + "show.html") != outputs.end())
      page += " · <a href=\"" + html(rel + "show.html") + "\">play it</a>";
    int n = 0;
    for (const std::string& p : outputs)
      if (p.find("/pauses/") != std::string::npos) {
        const std::string name = p.substr(p.rfind('/') + 1);
        page += n++ == 0 ? " · pauses:" : "";
        page += " <a href=\"" + html(p) + "\">" + html(name.substr(0, name.size() - 4)) + "</a>";
      }
    page += "</p>\n</li>\n";
  }
  page += "</ul>\n</body>\n</html>\n";
  return page;
}

// Writes the manifest and the index of RECORDS (sorted here) into OUT, and removes the journal;
// false once it has said why not (a link in the way of either is refused).
bool write_gallery(const OutputFolder& out, std::vector<std::string> records) {
  std::vector<std::pair<std::string, size_t>> order;  // (source and path, index) of each record
  for (size_t i = 0; i < records.size(); ++i)
    order.push_back({job_key(field(records[i], "source"), field(records[i], "path")), i});
  std::sort(order.begin(), order.end());
  std::vector<std::string> sorted;
  for (const auto& [key, i] : order) sorted.push_back(std::move(records[i]));
  records = std::move(sorted);
  std::string manifest;
  for (const std::string& r : records) manifest += r + "\n";
  const std::string page = index_page(records);
  for (const auto& [name, text] : {std::pair<const char*, const std::string&>{"manifest.jsonl", manifest},
                                   {"index.html", page}}) {
    std::string why;
    if (!write_whole_file(out, name, text.data(), text.size(), why)) {
      std::fprintf(stderr, "winshow: gallery: cannot write %s: %s\n", shown(out.path_of(name)).c_str(), why.c_str());
      return false;
    }
  }
  unlinkat(out.fd(), ".journal.jsonl", 0);
  return true;
}

// Makes OUT, with its parents, and OUT/shows a folder of its own; false once it has said why not.
// A link on the way to OUT is followed as an output folder's is (OutputFolder::open).
bool make_gallery_dirs(const std::string& out) {
  std::string why;
  OutputFolder made;
  if (!made.open(out, true, why) || !real_dir(out + "/shows", why)) {
    std::fprintf(stderr, "winshow: gallery: cannot write %s: %s\n", shown(out).c_str(), why.c_str());
    return false;
  }
  return true;
}

int run_gallery(const GalleryOptions& o) {
  GalleryFolders folders;
  if (!make_gallery_dirs(o.out) || !open_gallery_folders(o.out, folders)) return 2;
  // The casts' start time, the one thing of a rendering that the clock would decide.
  // Without SOURCE_DATE_EPOCH, the start of DOS's calendar (1980-01-01).
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  if (!epoch || std::strtoll(epoch, nullptr, 10) <= 0) setenv("SOURCE_DATE_EPOCH", "315532800", 1);
  // The C library looks at /etc/localtime again at every local time it works out while TZ is
  // unset (libarchive asks for one for every member of a zip, hundreds a show); naming that same
  // file in TZ keeps the same time zone and has it read once.
  if (!getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);
  const std::string options = options_text(o);
  // The workers, while this process is small (see The workers); they are given shows while the
  // sources are still being walked, so that none waits for the walk to end.
  const int jobs_at_once = o.jobs > 0 ? o.jobs : std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN)));
  std::vector<Worker> workers(static_cast<size_t>(jobs_at_once));
  for (Worker& w : workers) start_worker(o, folders, workers, w);
  // What earlier runs recorded: the manifest, then the journal of a run broken off.
  std::map<std::string, std::string> earlier;
  for (const char* name : {"/manifest.jsonl", "/.journal.jsonl"})
    for (const std::string& line : read_lines(o.out + name))
      earlier[job_key(field(line, "source"), field(line, "path"))] = line;
  const int journal = openat(folders.out.fd(), ".journal.jsonl",
                             O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (journal < 0) {
    std::fprintf(stderr, "winshow: gallery: cannot write %s: %s\n", shown(folders.out.path_of(".journal.jsonl")).c_str(),
                 errno == ELOOP ? link_in_the_way : std::strerror(errno));
    return 2;
  }
  // One write a record, appended: a record is whole in the journal or not there. A record that
  // cannot be written is told as not kept when the manifest is made.
  auto journal_add = [&](const std::string& record) {
    const std::string line = record + "\n";
    if (write(journal, line.data(), line.size()) != ssize_t(line.size())) {
      // Nothing more to do here: the show has no record in the journal, which the end tells.
    }
  };
  Progress progress;
  progress.quiet = o.quiet;
  progress.begin();
  std::vector<Job> mine;          // this run's jobs (of its shard), as the walk found them
  std::vector<size_t> to_render;  // those of mine to render, in the order found
  bool walking = true;
  // Every record goes to the journal as soon as it is known, and none is held here: the manifest
  // is made from the journal at the end.
  auto found = [&](Job j) {
    if (shard_of(j.id, o.shards) != o.shard) return;
    mine.push_back(std::move(j));
    const Job& m = mine.back();
    if (m.sha256.empty()) {
      journal_add(unreadable_record(m));
      return;
    }
    auto it = earlier.find(job_key(m.source, m.path));
    // Only a show rendered before is kept as it was: one that failed is tried again.
    if (it != earlier.end() && field(it->second, "status") == "rendered" &&
        field(it->second, "sha256") == m.sha256 && field(it->second, "options") == options &&
        outputs_present(o.out, it->second)) {
      journal_add(it->second);
      return;
    }
    to_render.push_back(mine.size() - 1);
  };
  long largest_kib = 0;  // the largest resident set of a show's processes
  size_t next = 0;       // the next of to_render to give to a worker
  auto record_of = [&](size_t index, const std::string& record) {
    journal_add(record);
    const Job& j = mine[index];
    progress.step(source_word(j.source, j.path), field(record, "status"));
  };
  // The worker W has ended (its socket was closed): the show it had gets a record saying how.
  auto ended = [&](Worker& w) {
    int status = 0;
    waitpid(w.pid, &status, 0);
    close(w.socket);
    w.socket = -1;
    if (w.busy)
      record_of(w.job, failed_record(mine[w.job], options,
                                     WIFSIGNALED(status) ? "its worker " + ending(status)
                                                         : "its worker ended with status " +
                                                               std::to_string(WEXITSTATUS(status))));
    w.busy = false;
    if (walking || next < to_render.size()) start_worker(o, folders, workers, w);
  };
  // Gives W the next show, if any; a worker that cannot take it is ended (and replaced).
  auto give = [&](Worker& w) {
    if (next >= to_render.size() || w.socket < 0 || w.busy) return;
    if (send_all(w.socket, job_line(mine[to_render[next]]))) {
      w.busy = true;
      w.job = to_render[next++];
    } else {
      kill(w.pid, SIGKILL);
      ended(w);
    }
  };
  // Gives idle workers shows and takes the records of those done; waits for one when WAIT is
  // set, else only takes what is there. False once no worker is at work and none can be given a
  // show: every show found so far has its record.
  auto tend = [&](bool wait) {
    for (;;) {
      for (Worker& w : workers) give(w);
      std::vector<pollfd> waiting;
      std::vector<Worker*> whose;
      for (Worker& w : workers)
        if (w.socket >= 0 && w.busy) {
          waiting.push_back(pollfd{w.socket, POLLIN, 0});
          whose.push_back(&w);
        }
      if (waiting.empty()) {
        // No worker at work: none could be started, or every show found has its record.
        for (; next < to_render.size(); ++next)
          record_of(to_render[next], failed_record(mine[to_render[next]], options,
                                                   "no worker could be started for it"));
        return false;
      }
      const int ready = poll(waiting.data(), waiting.size(), wait ? -1 : 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return ready == 0;
      for (size_t k = 0; k < waiting.size(); ++k) {
        if (!waiting[k].revents) continue;
        Worker& w = *whose[k];
        char piece[65536];
        const ssize_t n = read(w.socket, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ended(w);
          continue;
        }
        w.in.append(piece, size_t(n));
        const size_t end = w.in.find('\n');
        if (end == std::string::npos) continue;
        const size_t space = w.in.find(' ');
        largest_kib = std::max(largest_kib, std::strtol(w.in.c_str(), nullptr, 10));
        record_of(w.job, w.in.substr(space + 1, end - space - 1));
        w.in.clear();  // a worker sends nothing more until it is given another show
        w.busy = false;
      }
      if (!wait) return true;
    }
  };
  plan(o, [&](Job j) {
    found(std::move(j));
    tend(false);
  });
  walking = false;
  std::map<std::string, std::string>().swap(earlier);
  progress.total_known(to_render.size());
  while (tend(true)) {
  }
  const size_t reused = mine.size() - to_render.size();
  // The workers end when their sockets close: all told at once, then waited for.
  for (Worker& w : workers)
    if (w.socket >= 0) close(w.socket);
  for (Worker& w : workers)
    if (w.socket >= 0) waitpid(w.pid, nullptr, 0);
  close(journal);
  // Leftovers of workers that were stopped.
  for (const std::string& name : folder_names(o.out))
    if (name.rfind(".tmp-", 0) == 0 || name.rfind(".old-", 0) == 0) remove_tree(o.out + "/" + name);
  // The records of this run's shows, from the journal (the last one of each show counts).
  std::map<std::string, std::string> latest;
  for (const Job& j : mine) latest[job_key(j.source, j.path)];
  for (std::string& line : read_lines(o.out + "/.journal.jsonl")) {
    auto it = latest.find(job_key(field(line, "source"), field(line, "path")));
    if (it != latest.end()) it->second = std::move(line);
  }
  std::vector<std::string> records;
  bool complete = true;
  size_t troubled = 0;
  for (auto& [key, record] : latest) {
    if (record.empty()) {  // the journal could not be written: the show is told as not rendered
      const size_t zero = key.find('\0');
      Job j{key.substr(0, zero), key.substr(zero + 1), show_id(key.substr(0, zero), key.substr(zero + 1)), "", ""};
      record = failed_record(j, options, "its record could not be kept (the journal in OUTDIR cannot be written)");
    }
    if (field(record, "status") != "rendered") {
      complete = false;
      ++troubled;
    }
    records.push_back(std::move(record));
  }
  if (!o.quiet) {
    const double t = progress.elapsed();
    std::fprintf(stderr,
                 "winshow: gallery: %zu rendered, %zu as they were, %zu not rendered or unreadable, in %.2f s "
                 "(%.1f shows a second); the largest process of a show held %ld KiB\n",
                 to_render.size(), reused - std::min(reused, troubled), troubled, t,
                 t > 0 ? double(to_render.size()) / t : 0.0, largest_kib);
  }
  if (!write_gallery(folders.out, records)) return output_failed_status;
  return complete ? 0 : gallery_incomplete_status;
}

// Copies the folder FROM to shows/ID of the gallery whole: into a temporary folder, then moved.
bool copy_show_dir(const std::string& from, const GalleryFolders& folders, const std::string& id, std::string& why) {
  const std::string temp = ".tmp-" + id + "-" + std::to_string(getpid());
  remove_tree(folders.out.path_of(temp));
  if (!copy_tree(from, folders.out.path_of(temp), why) || !move_into_place(folders, temp, id, why)) {
    remove_tree(folders.out.path_of(temp));
    return false;
  }
  return true;
}

int run_merge(const GalleryOptions& o) {
  std::string why;
  GalleryFolders folders;
  if (!make_gallery_dirs(o.out) || !open_gallery_folders(o.out, folders)) return 2;
  std::map<std::string, std::string> records;
  for (const std::string& line : read_lines(o.out + "/manifest.jsonl"))
    records[job_key(field(line, "source"), field(line, "path"))] = line;
  bool complete = true;
  for (const std::string& part : o.sources) {
    const std::vector<std::string> lines = read_lines(part + "/manifest.jsonl");
    if (lines.empty() && !fs::exists(part + "/manifest.jsonl")) {
      std::fprintf(stderr, "winshow: gallery: %s holds no manifest.jsonl\n", shown(part).c_str());
      complete = false;
      continue;
    }
    for (const std::string& line : lines) {
      const std::string id = field(line, "id");
      if (id.size() != 16 || id.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
      if (field(line, "status") == "rendered" &&
          !copy_show_dir(part + "/shows/" + id, folders, id, why)) {
        std::fprintf(stderr, "winshow: gallery: cannot copy %s/shows/%s: %s\n", shown(part).c_str(), id.c_str(),
                     why.c_str());
        complete = false;
        continue;
      }
      records[job_key(field(line, "source"), field(line, "path"))] = line;
    }
  }
  std::vector<std::string> all;
  for (auto& [key, line] : records) {
    all.push_back(line);
    if (field(line, "status") != "rendered") complete = false;
  }
  if (!write_gallery(folders.out, all)) return output_failed_status;
  return complete ? 0 : gallery_incomplete_status;
}
}  // namespace

int gallery_main(const std::vector<std::string>& args) {
  GalleryOptions o;
  std::string error;
  bool help = false;
  if (!parse_gallery(args, o, error, help)) return gallery_usage_error(error);
  if (help) {
    std::fputs(gallery_usage, stdout);
    return 0;
  }
  return o.merge ? run_merge(o) : run_gallery(o);
}
