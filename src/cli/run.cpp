// The command line's way into the system: options -> host -> PC -> player; and the converter
// of show files between CP437 and UTF-8 (--convert-to).
#include "cli/run.h"

#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "cli/check.h"
#include "cli/gallery.h"
#include "cli/html_page.h"
#include "cli/options.h"
#include "host/headless/headless_host.h"
#include "host/system/directory_drive.h"
#include "host/system/notes.h"
#include "host/system/show_file.h"
#include "host/system/source.h"
#include "host/outputs/cast_output.h"
#include "host/outputs/gif_output.h"
#include "host/outputs/observed_host.h"
#include "host/outputs/pc_font.h"
#include "host/outputs/png_output.h"
#include "host/tables/cp437.h"
#include "host/tables/shown_text.h"
#include "host/tables/whole_file.h"
#include "host/terminal/terminal_host.h"
#include "platform/machine.h"
#include "player/player.h"
#include "player/script.h"
#include "screen/badhandle.h"
#include "screen/notice.h"

namespace {
int usage_error(const std::string& message) {
  std::fprintf(stderr, "winshow: %s (try --help)\n", message.c_str());
  return 2;
}

// Which of standard input and output is not a terminal, as a message; empty when both are.
std::string not_a_terminal() {
  const bool in = isatty(STDIN_FILENO), out = isatty(STDOUT_FILENO);
  if (in && out) return {};
  const char* which = !in && !out ? "standard input and output are not terminals"
                      : !in       ? "standard input is not a terminal"
                                  : "standard output is not a terminal";
  return std::string(which) + "; use --headless to play the show without one";
}

// Writes TEXT on standard output; false after saying on standard error why it could not be.
bool print_out(std::string_view text) {
  std::string reason;
  if (write_standard_output(text, reason)) return true;
  std::fprintf(stderr, "winshow: cannot write to standard output: %s\n", reason.c_str());
  return false;
}

// The lines for the '?' of a conversion to CP437: the first ones with their lines (as a show
// read with --encoding utf-8 tells them), then a count of the rest.
std::vector<std::string> conversion_messages(const std::string& file, const Utf8ToCp437Stream& c) {
  std::vector<std::string> lines = replacement_messages(file, c.first_replacements());
  const size_t kept = c.first_replacements().size();
  bool not_utf8_told = false;
  for (const Utf8Replacement& r : c.first_replacements())
    not_utf8_told = not_utf8_told || r.problem == Utf8Problem::not_utf8;
  if (not_utf8_told) lines.pop_back();  // it goes last, after the count
  if (c.replacement_count() > kept)
    lines.push_back(file + ": " + std::to_string(c.replacement_count() - kept) +
                    " more characters shown as '?'");
  if (c.any_not_utf8())
    lines.push_back(file + " is not all UTF-8: a show of CP437 bytes plays without " +
                    "--encoding utf-8");
  return lines;
}

// --convert-to: writes the show file FILE converted to TO on standard output, reading and
// writing it a piece at a time (memory stays the same for a file of any size); the characters
// that became '?' are told on standard error. 0; 2 when FILE cannot be read; output_failed_status
// when standard output cannot be written.
[[gnu::cold]] int convert_file(const std::string& path, const std::string& to) {
  // "-" is standard input, as for other programs that take a file.
  const bool from_stdin = path == "-";
  const std::string file = from_stdin ? "standard input" : path;
  Utf8ToCp437Stream to_cp437;
  Utf8MultibyteSniffer sniffer;
  std::vector<uint8_t> bytes;
  std::string text;
  bool written = true;
  // The file is read a piece at a time and each piece written out converted at once.
  std::unique_ptr<DriveFile> in = from_stdin ? nullptr : open_host_file(path);
  std::vector<uint8_t> buffer(drive_piece_bytes);
  const auto read_piece = [&]() -> long {
    if (!from_stdin) return in->read(buffer);
    for (;;) {
      const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
      if (got >= 0 || errno != EINTR) return long(got);
    }
  };
  long n = 0;
  const auto convert = [&](std::span<const uint8_t> piece) {
    if (to == "utf-8") {
      sniffer.take(piece);
      text = cp437_to_utf8(piece);
      written = print_out(text);
    } else {
      bytes.clear();
      to_cp437.take(piece, bytes);
      written = print_out(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return written;
  };
  while ((in || from_stdin) && written && (n = read_piece()) > 0)
    convert(std::span<const uint8_t>(buffer.data(), size_t(n)));
  if ((!in && !from_stdin) || n < 0) {
    std::fprintf(stderr, "winshow: cannot read '%s'\n", shown_text(file).c_str());
    return 2;
  }
  if (!written) return output_failed_status;
  std::vector<std::string> messages;
  if (to == "utf-8") {
    if (sniffer.multibyte_line() != 0)
      messages.push_back(file + " is already UTF-8 text, it seems; converted as CP437 all the same");
  } else {
    bytes.clear();
    to_cp437.end(bytes);
    if (!print_out(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
      return output_failed_status;
    messages = conversion_messages(file, to_cp437);
  }
  for (const std::string& m : messages) std::fprintf(stderr, "winshow: %s\n", shown_text(m).c_str());
  return 0;
}

// Where PATH would be written, as one spelling: its existing folders with their links resolved.
std::filesystem::path written_at(const std::string& path) {
  std::error_code ec;
  std::filesystem::path at = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? std::filesystem::path(path).lexically_normal() : at;
}

// The outputs of O that are a file each, by their options.
using FileOutput = std::pair<const char*, const std::string*>;
std::array<FileOutput, 3> file_outputs(const Options& o) {
  return {{{"--record", &o.record}, {"--gif", &o.gif}, {"--html", &o.html}}};
}

// An output of O that is a folder of files: its option, its folder (empty: not asked for) and the
// endings of the files it writes.
struct FolderOutput {
  const char* option;
  const std::string* dir;
  std::vector<std::string> extensions;
};
std::array<FolderOutput, 2> folder_outputs(const Options& o) {
  return {{{"--png", &o.png_dir, {".png"}}, {"--dump", &o.dump_dir, {".bin", ".txt"}}}};
}

// True when NAME is one a folder output writes: a pause (digits) or "exit", with EXTENSION.
bool folder_output_name(const std::string& name, const std::string& extension) {
  if (name.size() <= extension.size() || name.compare(name.size() - extension.size(), std::string::npos, extension) != 0)
    return false;
  const std::string stem = name.substr(0, name.size() - extension.size());
  return stem == "exit" || (stem.size() >= 4 && std::all_of(stem.begin(), stem.end(), [](unsigned char c) {
                              return std::isdigit(c);
                            }));
}

// True when FOLDER, asked for, writes the file AT (as written_at spells it).
bool folder_writes(const FolderOutput& folder, const std::filesystem::path& at) {
  if (folder.dir->empty() || at.parent_path() != written_at(*folder.dir)) return false;
  const std::string name = at.filename().string();
  for (const std::string& extension : folder.extensions)
    if (folder_output_name(name, extension) && (extension != ".txt" || name == "exit.txt")) return true;
  return false;
}

// True when A and B are one file (through a link or a second name too).
bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Refuses an output path of O that is the show's own install.win or install.exe (the same file,
// through a link too), which writing would destroy; or that is in the show's folder FOLDER (empty
// for a show inside an image or an archive) under one of those names in another case, which the
// next play would take for the show's own file (names are found without regard to case). The
// message, or empty when there is none.
std::string output_on_show_file(const Options& o, const Drive& drive, const std::string& folder) {
  struct Own {
    std::string name;
    struct stat st;
  };
  std::vector<Own> own;
  for (const char* name : {"install.win", "install.exe"}) {
    const std::string path = drive.host_path(name);  // none inside an image or an archive
    Own f{name, {}};
    if (!path.empty() && stat(path.c_str(), &f.st) == 0) own.push_back(f);
  }
  const auto outputs = file_outputs(o);
  for (const auto& [option, path] : outputs) {
    struct stat st;
    if (path->empty() || *path == "-" || stat(path->c_str(), &st) != 0) continue;
    for (const Own& f : own)
      if (same_file(st, f.st))
        return std::string(option) + " " + shown_text(*path) + " is the show's own " + f.name +
               ", which it would destroy; choose another name";
  }
  if (folder.empty()) return {};
  for (const auto& [option, path] : outputs) {
    if (path->empty() || *path == "-") continue;
    const std::filesystem::path at = written_at(*path);
    if (at.parent_path() != written_at(folder)) continue;
    for (const char* name : {"install.win", "install.exe"})
      if (strcasecmp(at.filename().c_str(), name) == 0)
        return std::string(option) + " " + shown_text(*path) + " would be taken for the show's own " +
               name + " (its names are found without regard to case); choose another name";
  }
  return {};
}


// Refuses an output path of O that is the file the show is read from, the disk image or archive
// NAMED's SOURCE is (the same file, through a link too, or a name a folder output writes in its
// folder), which writing would destroy; the message, or empty when there is none. A show in a
// folder of this machine has no such file.
std::string output_on_source_file(const Options& o, const std::string& named) {
  std::string source, path;
  struct stat own;
  if (!split_source(named, source, path) || stat(source.c_str(), &own) != 0 || !S_ISREG(own.st_mode))
    return {};
  const auto destroys = [&](const char* option, const std::string& output, const char* is) {
    return std::string(option) + " " + shown_text(output) + is + shown_text(source) +
           ", which the show is read from; choose another name";
  };
  for (const auto& [option, output] : file_outputs(o)) {
    struct stat st;
    if (!output->empty() && stat(output->c_str(), &st) == 0 && same_file(st, own))
      return destroys(option, *output, " would destroy ");
  }
  const std::filesystem::path at = written_at(source);
  for (const FolderOutput& folder : folder_outputs(o))
    if (folder_writes(folder, at)) return destroys(folder.option, *folder.dir, " would write over ");
  return {};
}

// Refuses two outputs of O that would write one file (--record D/exit.png --png D, or --record
// and --gif on one name), where the one written last would silently replace the other; the
// message, or empty when there is none. Standard output ("-") and devices (/dev/null) are
// written to as they are, so sharing one replaces nothing.
std::string outputs_sharing_a_file(const Options& o) {
  std::vector<FileOutput> named;
  for (const auto& f : file_outputs(o)) {
    struct stat st;
    const bool device = stat(f.second->c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    if (!f.second->empty() && *f.second != "-" && !device) named.push_back(f);
  }
  const auto clash = [](const char* a, const std::string& path_a, const std::string& what_b) {
    return std::string(a) + " " + shown_text(path_a) + " is a file that " + what_b +
           " writes as well, and one would replace the other; choose another name";
  };
  for (size_t i = 0; i < named.size(); ++i)
    for (size_t j = i + 1; j < named.size(); ++j)
      if (written_at(*named[i].second) == written_at(*named[j].second))
        return clash(named[i].first, *named[i].second, std::string(named[j].first) + " " + shown_text(*named[j].second));
  for (const FolderOutput& folder : folder_outputs(o))
    for (const auto& [option, path] : named)
      if (folder_writes(folder, written_at(*path)))
        return clash(option, *path, std::string(folder.option) + " " + shown_text(*folder.dir));
  return {};
}

// Makes the --dump directory DIR with its parents; false with the reason in WHY, and LINK set
// when a link of another user was in its way.
bool make_dump_dir(const std::string& dir, std::string& why, bool& link) {
  OutputFolder folder;
  if (folder.open(dir, true, why)) return true;
  link = folder.link_refused();
  return false;
}
}  // namespace

namespace {
// A host in front of another that passes every call on to it: the hosts below change one or two
// calls and take the rest from here, so that no call can be left out of the passing on.
class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(std::unique_ptr<Host> inner) : inner_(std::move(inner)) {}
  void powered_on(const VideoView& view) override { inner_->powered_on(view); }
  uint64_t time_passes() override { return inner_->time_passes(); }
  int poll_key() override { return inner_->poll_key(); }
  uint64_t wait(const Wait& wait) override { return inner_->wait(wait); }
  void pause_begins(int number) override { inner_->pause_begins(number); }
  HostFile read_file(const std::string& name) override { return inner_->read_file(name); }
  HostRead read_file_pieces(const std::string& name, const FilePieces& take) override {
    return inner_->read_file_pieces(name, take);
  }
  int run_program(const std::string& name, const std::vector<std::string>& args) override {
    return inner_->run_program(name, args);
  }
  void write_stdout(const std::string& text) override { inner_->write_stdout(text); }
  void on_leaving(Leaving leaving) override { inner_->on_leaving(std::move(leaving)); }
  bool way_out_waiting() override { return inner_->way_out_waiting(); }
  void output_failed() override { inner_->output_failed(); }
  [[noreturn]] void finish(int status) override {
    inner_->finish(status);
    std::abort();  // finish does not return
  }

 private:
  std::unique_ptr<Host> inner_;
};

// A host whose installer is never started (--no-installer): the "*" line goes on as when the
// installer cannot be started. Everything else is the inner host's.
class NoInstallerHost : public ForwardingHost {
 public:
  using ForwardingHost::ForwardingHost;
  int run_program(const std::string& name, const std::vector<std::string>&) override {
    note_after_show(name + " was not started (--no-installer); the show went on without it");
    return -1;
  }
};

// The host of a show that plays: when a bad window handle ends it, the screen and standard
// output are what the PC made of it, and standard error adds, once the terminal is the user's
// again, the script line that ended the show and the check that says why. Everything else is the
// inner host's.
class PlayHost : public ForwardingHost {
 public:
  // NAMED is the show as it was named, FOLDER the folder of this machine where it was found
  // (empty for one in an image or an archive).
  PlayHost(std::unique_ptr<Host> inner, std::shared_ptr<const Drive> drive, std::string named,
           std::string folder, ShowEncoding encoding)
      : ForwardingHost(std::move(inner)), drive_(std::move(drive)), named_(std::move(named)),
        folder_(std::move(folder)), encoding_(encoding) {}
  [[noreturn]] void finish(int status) override {
    if (bad_handle_operation) note_bad_handle_line();
    ForwardingHost::finish(status);
  }

 private:
  // "DIR/install.win:4: the show ended with a bad window handle on this line: "CA"; ...".
  [[gnu::cold]] void note_bad_handle_line() const {
    const int entry = notice_context.entry;
    const int64_t line = script_entry_line(entry);
    if (line <= 0 || !line_table[entry]) return;  // not on a line of the script (the shutdown)
    std::string text = line_table[entry];
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // As the file holds it: a UTF-8 show's line in UTF-8 again.
    if (encoding_ == ShowEncoding::utf8)
      text = cp437_to_utf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    std::string why;
    const std::string path = check_script_path(*drive_, folder_.empty() ? named_ : folder_, why);
    note_after_show(shown(path) + ":" + std::to_string(line) +
                    ": the show ended with a bad window handle on this line: \"" + shown(text) +
                    "\"; winshow --check" + (named_ == "." ? std::string() : " " + shell_word(named_)) +
                    " says why");
  }
  // WORD as a shell reads it back: in single quotes when it holds more than plain characters.
  static std::string shell_word(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
      return std::isalnum(c) || std::strchr("/._-+:,@%=", c);
    });
    if (plain) return shown(word);
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return shown(quoted + "'");
  }

  std::shared_ptr<const Drive> drive_;
  std::string named_;
  std::string folder_;
  ShowEncoding encoding_;
};

// The outputs of the run: they live until the program ends (the host tells them the end).
struct RunOutputs {
  PcFont font;
  std::vector<std::unique_ptr<ShowOutput>> outputs;
};
RunOutputs run_outputs;

// Puts the outputs that O asks for in front of HOST; false with the line to print when one of
// them cannot be written (or the font for the pictures cannot be read).
bool add_outputs(const Options& o, int first_shown_pause, std::unique_ptr<Host>& host,
                 std::string& failure) {
  if (o.record.empty() && o.gif.empty() && o.png_dir.empty()) return true;
  RunOutputs& r = run_outputs;
  if ((!o.gif.empty() || !o.png_dir.empty()) && !load_pc_font(pc_font_path(), r.font, failure))
    return false;
  if (!o.record.empty()) {
    auto cast = std::make_unique<CastOutput>(o.record, 0, o.title);
    if (o.hold_last_pause) cast->hold_last_pause();
    r.outputs.push_back(std::move(cast));
  }
  if (!o.gif.empty()) {
    auto gif = std::make_unique<GifOutput>(o.gif, r.font, false, o.gif_loop);
    gif->set_size(o.picture_size);
    if (o.hold_last_pause) gif->hold_last_pause();
    r.outputs.push_back(std::move(gif));
  }
  if (!o.png_dir.empty()) {
    auto png = std::make_unique<PngOutput>(o.png_dir, r.font);
    png->set_size(o.picture_size);
    r.outputs.push_back(std::move(png));
  }
  std::vector<ScreenObserver*> observers;
  for (auto& out : r.outputs) {
    if (!out->open(failure)) return false;
    observers.push_back(out.get());
  }
  // The show's time starts now, on the clock of the host that drives it.
  const uint64_t start = o.headless ? headless_start_us : local_time_of_day_us(nullptr);
  host = std::make_unique<ObservedHost>(std::move(host), std::move(observers), start,
                                        first_shown_pause, o.max_pause_us);
  return true;
}
}  // namespace

namespace {
// The drive of a show in a plain directory of this machine whose install.win is a regular file:
// what resolve_source finds for it, without running any of its code, so that a show played
// from a folder touches none of the pages of images, archives and the walk. Null otherwise.
std::shared_ptr<const Drive> plain_directory_drive(const std::string& dir) {
  struct stat st;
  if (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  std::shared_ptr<const Drive> drive = open_directory_drive(dir);
  const std::string script = drive->host_path("install.win");
  if (script.empty() || stat(script.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return drive;
}

// The drive of the show O names, as resolve_source finds it (O's folder made the one found);
// the status to end with when there is none, else -1.
[[gnu::cold]] [[gnu::noinline]] int resolve_show_drive(Options& o, std::shared_ptr<const Drive>& drive,
                                                       std::string& folder) {
  const ResolvedSource source = resolve_source(o.dir);
  if (source.status == SourceStatus::missing) return usage_error(shown(source.why));
  if (source.status == SourceStatus::unreadable) {
    std::fprintf(stderr, "winshow: %s\n", shown(source.why).c_str());
    return source_unreadable_status;
  }
  if (source.status == SourceStatus::several) {
    std::fprintf(stderr, "winshow: %s holds %zu shows; pick one with SOURCE:PATH:\n",
                 shown(o.dir).c_str(), source.shows.size());
    for (const std::string& path : source.shows)
      std::fprintf(stderr, "  %s:%s\n", shown(o.dir).c_str(), shown(path).c_str());
    return several_shows_status;
  }
  // The show's drive C: is the folder where it lives; one inside an image or an archive has no
  // host path, so nothing on it is ever run.
  if (source.place.in_container()) {
    drive = source.place.container_drive();
  } else {
    o.dir = source.place.host_dir;
    drive = open_directory_drive(o.dir);
    folder = o.dir;
  }
  return -1;
}
}  // namespace

// --check of each show of O, one after the other, each in a process of its own (a check ends
// by exiting); the status is the worst of theirs.
int check_shows(const Options& o, const PcConfig& pc) {
  // A check plays nothing, so an option that shows, records or types would do nothing.
  if (o.headless || !o.keys.empty() || !o.dump_dir.empty() || !o.screen.empty() || o.from_pause ||
      o.step || !o.record.empty() || !o.gif.empty() || !o.png_dir.empty() || !o.title.empty() ||
      o.gif_loop || o.hold_last_pause || o.max_pause_us || !o.picture_size.plain() || o.quiet)
    return usage_error("--check takes only -C or DIR..., --display, --encoding, --dos-memory and "
                       "--format (it shows and records nothing)");
  const CheckOptions options{o.encoding, o.json};
  // Each source as playing finds it (a folder, an image, an archive); one that holds several
  // shows is each of them.
  std::vector<std::string> words;
  int worst = 0;
  for (const std::string& dir : o.check_dirs) {
    const ResolvedSource source = resolve_source(dir);
    if (source.status == SourceStatus::several) {
      for (const std::string& path : source.shows) words.push_back(dir + ":" + path);
    } else {
      words.push_back(dir);
    }
  }
  for (const std::string& word : words) {
    const ResolvedSource source = resolve_source(word);
    if (source.status != SourceStatus::ok) {
      std::fprintf(stderr, "winshow: %s%s\n", shown(source.why).c_str(),
                   source.status == SourceStatus::missing ? " (try --help)" : "");
      worst = std::max(worst, source.status == SourceStatus::unreadable ? source_unreadable_status : 2);
      continue;
    }
    const std::shared_ptr<const Drive> drive = source.place.in_container()
                                                   ? source.place.container_drive()
                                                   : open_directory_drive(source.place.host_dir);
    // A folder of this machine is named as the folder where the show was found (a folder below
    // the one named, when that holds none of its own), so that the paths told are the script's.
    const std::string named = source.place.in_container()
                                  ? word
                                  : std::filesystem::path(source.place.host_dir).lexically_normal().string();
    if (words.size() == 1) run_check(drive, named, pc, options);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) run_check(drive, named, pc, options);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
      std::fprintf(stderr, "winshow: cannot check '%s': %s\n", shown(word).c_str(), std::strerror(errno));
      worst = 2;
      continue;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
    worst = std::max(worst, code);
  }
  return worst;
}

void run_reset() { run_outputs.outputs.clear(); }

int winshow_main(const std::vector<std::string>& argv) {
  if (argv.size() >= 2 && argv[1] == "gallery")
    return gallery_main(std::vector<std::string>(argv.begin() + 2, argv.end()));
  Options o;
  std::string error;
  if (!parse_options(argv, o, error)) return usage_error(error);
  if (o.help) return print_out(usage_text()) ? 0 : output_failed_status;
  if (o.version)
    return print_out(std::string("winshow ") + WINSHOW_VERSION + "\n") ? 0 : output_failed_status;
  if (!o.convert_to.empty()) return convert_file(o.operands.front(), o.convert_to);
  PcConfig pc;
  pc.display = o.display;
  pc.dos_paragraphs = uint16_t(o.dos_paragraphs);
  pc.initial_page0 = o.screen;
  if (o.check) return check_shows(o, pc);
  // Where the show lives: a folder, or a folder inside a disk image or an archive.
  const std::string named = o.dir;  // as given, for the messages
  std::shared_ptr<const Drive> drive = plain_directory_drive(o.dir);
  std::string folder = drive ? o.dir : std::string();  // the show's folder on this machine
  if (!drive) {
    const int status = resolve_show_drive(o, drive, folder);
    if (status >= 0) return status;
  }
  if (std::string own = output_on_show_file(o, *drive, folder); !own.empty()) {
    std::fprintf(stderr, "winshow: %s\n", own.c_str());
    return 2;
  }
  if (std::string own = output_on_source_file(o, named); !own.empty()) {
    std::fprintf(stderr, "winshow: %s\n", own.c_str());
    return 2;
  }
  if (std::string clash = outputs_sharing_a_file(o); !clash.empty()) {
    std::fprintf(stderr, "winshow: %s\n", clash.c_str());
    return 2;
  }

  if (!o.html.empty()) {
    if (o.headless || o.check || o.step || !o.keys.empty() || !o.dump_dir.empty() ||
        !o.screen.empty() || !o.record.empty() || !o.gif.empty() || !o.png_dir.empty() ||
        !o.title.empty() || o.gif_loop || o.hold_last_pause || o.max_pause_us ||
        !o.picture_size.plain() ||
        o.dos_paragraphs != PcConfig{}.dos_paragraphs)
      return usage_error("--html takes only -C, --display, --encoding, --from-pause and --quiet");
    return write_html_page(o, drive, pc);
  }

  std::unique_ptr<Host> host;
  const int first_shown_pause = o.from_pause ? int(o.from_pause) : 1;
  if (o.headless) {
    if (o.step) return usage_error("--step needs the terminal (it waits for keys)");
    // A GIF's bytes would act on a terminal as control sequences; a cast is text with its
    // escapes written out, and may be read there.
    if (o.gif == "-" && isatty(STDOUT_FILENO))
      return usage_error("--gif - would write the GIF's bytes to the terminal; redirect standard "
                         "output to a file or a program, or name a file");
    std::string why;
    bool link = false;
    if (!o.dump_dir.empty() && !make_dump_dir(o.dump_dir, why, link)) {
      std::fprintf(stderr, "winshow: cannot create the dump directory '%s': %s\n",
                   shown_text(o.dump_dir).c_str(), why.c_str());
      return link ? 2 : dump_failed_status;  // a link is refused as the other outputs' are
    }
    HeadlessConfig config{drive, o.keys, o.dump_dir, o.encoding};
    config.first_shown_pause = first_shown_pause;
    config.quiet = o.quiet;
    config.stdout_taken = o.record == "-" || o.gif == "-";
    config.catch_signals = true;  // a run broken off still finishes its outputs and dumps
    host = std::make_unique<HeadlessHost>(std::move(config));
  } else {
    if (!o.keys.empty() || !o.dump_dir.empty() || !o.screen.empty())
      return usage_error("--keys, --dump and --screen need --headless");
    if (o.record == "-" || o.gif == "-")
      return usage_error("--record - and --gif - need --headless (standard output is the terminal)");
    if (std::string why = not_a_terminal(); !why.empty()) {
      std::fprintf(stderr, "winshow: %s\n", why.c_str());
      return 2;
    }
    std::string why;
    if (!TerminalHost::usable(why)) {
      std::fprintf(stderr, "winshow: %s; use --headless to play the show without it\n",
                   why.c_str());
      return 2;
    }
    // The terminal's character set comes from the locale; the rest of the locale is not used
    // (numbers and messages stay as C writes them), and not loading it saves a dozen files.
    std::setlocale(LC_CTYPE, "");
    TerminalConfig config{drive, o.encoding};
    config.first_shown_pause = first_shown_pause;
    config.step = o.step;
    config.quiet = o.quiet;
    host = std::make_unique<TerminalHost>(std::move(config));
  }
  if (o.no_installer) host = std::make_unique<NoInstallerHost>(std::move(host));
  // Recordings and pictures watch the host's screen and clock; every one of them is opened, or
  // refused, before anything is shown.
  std::string failure;
  if (!add_outputs(o, first_shown_pause, host, failure)) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 2;
  }
  const std::string found_in = drive->host_path("install.win").empty()
                                 ? std::string()
                                 : std::filesystem::path(o.dir).lexically_normal().string();
  host = std::make_unique<PlayHost>(std::move(host), drive, named, found_in, o.encoding);
  pc_start(host.get(), pc);
  player_main();
  end_program(0);
}
