// Directory lookup, file reads (whole or in pieces) and child programs for both hosts; the show
// file served in its encoding; and what went wrong with them, held for standard error until the
// show is over.
#include "host/headless/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

// Finds files whatever the case of their names, reads them, starts child programs and gathers
// messages about what failed. Reads go through read_host_file_pieces; the whole-file forms collect
// pieces through whole_file, and serve_drive_file_pieces adds lookup, conversion and notes on top.
// A program's path comes from find_program and is started by spawn_program, to which
// spawn_and_wait adds the wait. The messages share one list, notes, which grows through
// note_after_show until print_notes_after_show writes it out and empties it.
extern char** environ;

// The exact name wins over any other spelling. Without it the matches are sorted, as readdir gives
// no fixed order: for show.txt, SHOW.TXT is taken before Show.txt because capitals sort first. A
// directory that cannot be opened gives the same empty result as no match.
std::string find_in_dir(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::vector<std::string> matches;
  bool exact = false;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (entry == name) exact = true;
    else if (strcasecmp(entry.c_str(), name.c_str()) == 0) matches.push_back(entry);
  }
  closedir(d);
  if (exact) return dir + "/" + name;
  if (matches.empty()) return {};
  std::sort(matches.begin(), matches.end());
  return dir + "/" + matches.front();
}

namespace {
// The whole of what READ hands over in pieces, as one file.
HostFile whole_file(const std::function<HostRead(const FilePieces&)>& read) {
  HostFile f;
  // The callback returns true for each piece, so reading goes on to the end of the file or an
  // error, and bytes that came before an error are kept.
  const HostRead r = read([&](std::span<const uint8_t> piece) {
    f.bytes.insert(f.bytes.end(), piece.begin(), piece.end());
    return true;
  });
  f.found = r.found;
  f.read_error = r.read_error;
  return f;
}
}  // namespace

HostFile read_host_file(const std::string& path) {
  return whole_file([&](const FilePieces& take) { return read_host_file_pieces(path, take); });
}

HostRead read_host_file_pieces(const std::string& path, const FilePieces& take) {
  HostRead r;
  struct stat st;
  // The type is checked before opening because fopen on a FIFO would block until a writer came.
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return r;
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return r;
  r.found = true;
  unsigned char chunk[65536];
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof chunk, in);
    // A short count means the end or an error, and its bytes are handed over before ferror is
    // asked. A file of 130000 bytes comes as 65536 and then 64464; one of exactly 65536 needs a
    // second read, which gives 0 bytes and does not call take.
    if (n > 0 && !take(std::span<const uint8_t>(chunk, n))) break;
    if (n < sizeof chunk) {
      r.read_error = std::ferror(in) != 0;
      break;
    }
  }
  std::fclose(in);
  return r;
}

bool can_spawn(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

namespace {
// Notes that the program PATH could not be started, and WHY.
int not_started(const std::string& path, const std::string& why) {
  note_after_show("cannot start " + path + ": " + why + "; the show went on without it");
  return -1;
}

// What the failure ERROR of posix_spawn means for an existing regular file.
std::string spawn_failure(int error) {
  std::string why = std::strerror(error);
  if (error == EACCES) why += " (it must be an executable file: chmod +x)";
  if (error == ENOEXEC) why += " (not a program of this machine, nor a script with a #! line)";
  // spawn_program has already found the file itself with stat, so ENOENT is put down to the
  // interpreter.
  if (error == ENOENT) why += " (the interpreter its #! line names is missing)";
  return why;
}

// DIR as an absolute path, for saying where a file was looked for.
std::string absolute_dir(const std::string& dir) {
  std::error_code ec;
  // For "." in /home/u the absolute form is /home/u/., which normalises to /home/u/. The trailing
  // slash is then dropped, except for the root, which is nothing but a slash.
  std::string where = std::filesystem::absolute(dir, ec).lexically_normal().string();
  if (ec) return dir;
  if (where.size() > 1 && where.back() == '/') where.pop_back();
  return where;
}

std::vector<std::string> notes;
}  // namespace

std::string find_program(const std::string& dir, const std::string& name) {
  std::string path = find_in_dir(dir, name);
  if (path.empty()) {
    note_after_show("no " + name + " in " + absolute_dir(dir) + " for a \"*\" line; the show went on");
  }
  return path;
}

pid_t spawn_program(const std::string& path, const std::vector<std::string>& args,
                    const sigset_t* child_mask, ChildInput input) {
  struct stat st;
  // An empty path is what find_program returns after noting the failure itself, so nothing is
  // noted a second time.
  if (path.empty()) return -1;
  if (stat(path.c_str(), &st) != 0) return not_started(path, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return not_started(path, "not a regular file");
  // The child inherits the drive's current directory, the one that holds the program, as a
  // program started from DOS does; its path is made absolute so that it is still found there.
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::absolute(path, ec);
  if (ec) return not_started(path, ec.message());
  const std::string program_name = program.string();
  const std::string dir = program.parent_path().string();
  // posix_spawn takes char* entries ended by a null pointer. They point into program_name and
  // args, which must stay alive and unchanged until it returns.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_name.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (int e = posix_spawn_file_actions_init(&actions)) return not_started(path, std::strerror(e));
  // The directory change is an action of the child, so this process keeps its own current
  // directory.
  int e = posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (e == 0 && input == ChildInput::none)
    e = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (e != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return not_started(path, std::strerror(e));
  }
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  if (child_mask) {
    // The mask takes effect only when the flag below is set as well.
    posix_spawnattr_setsigmask(&attr, child_mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  }
  pid_t pid;
  // posix_spawn runs the file itself, never through a shell, so nothing in a name is interpreted.
  const int spawned =
      posix_spawn(&pid, program_name.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return not_started(path, spawn_failure(spawned));
  return pid;
}

// A child that exits with 3 gives 3; one ended by SIGTERM, signal 15, gives 128 + 15 = 143.
int exit_code_of(int status) {
  // glibc's posix_spawn reports a failed exec as its result, so an exit status is the program's.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int spawn_and_wait(const std::string& path, const std::vector<std::string>& args,
                   ChildInput input) {
  const pid_t pid = spawn_program(path, args, nullptr, input);
  if (pid < 0) return -1;
  int status = 0;
  // A signal handled in this process can interrupt waitpid while the child still runs, so EINTR
  // waits again; giving up there would leave the child unreaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exit_code_of(status);
}

namespace {
// Why the existing entry PATH could not be read whole.
std::string why_unreadable(const std::string& path) {
  // HostRead carries no reason, so the checks of read_host_file_pieces are repeated here to obtain
  // a fresh errno. If this second try succeeds, the cause can no longer be told and only the
  // general text is left.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return std::strerror(errno);
  std::fclose(in);
  return "it could not be opened";
}

std::string hex_byte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value & 0xFF);
  return text;
}

std::string code_point(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", unsigned(ch));
  return text;
}

// What a show cannot hold of the structure code CODE.
const char* structure_role(int code) {
  if (code == 0x0A) return "the line feed, which ends a line";
  if (code == 0x0D) return "the carriage return, which a show's reading drops";
  return "the end-of-file mark, where a show's reading stops";
}
}  // namespace

std::vector<std::string> replacement_messages(const std::string& path,
                                              const std::vector<Utf8Replacement>& replacements) {
  // With 13 replacements the first ten get a line each and one more line counts the other 3. For
  // not_utf8, ch holds the raw byte instead of a character.
  constexpr size_t shown = 10;
  std::vector<std::string> lines;
  for (size_t i = 0; i < replacements.size() && i < shown; ++i) {
    const Utf8Replacement& r = replacements[i];
    std::string what;
    switch (r.problem) {
      case Utf8Problem::no_cp437_form: what = code_point(r.ch) + " has no CP437 form"; break;
      case Utf8Problem::structure_code:
        what = code_point(r.ch) + " is CP437 code " + hex_byte(unsigned(cp437_code_for(r.ch))) +
               ", " + structure_role(cp437_code_for(r.ch));
        break;
      case Utf8Problem::not_utf8: what = "byte " + hex_byte(unsigned(r.ch)) + " is not UTF-8"; break;
    }
    lines.push_back(path + ":" + std::to_string(r.line) + ": " + what + "; shown as '?'");
  }
  if (replacements.size() > shown)
    lines.push_back(path + ": " + std::to_string(replacements.size() - shown) +
                    " more characters shown as '?'");
  // This looks through the replacements past the ten shown, and stops at the first bad byte so
  // that the advice appears once.
  for (const Utf8Replacement& r : replacements)
    if (r.problem == Utf8Problem::not_utf8) {
      lines.push_back(path + " is not all UTF-8: a show of CP437 bytes plays without " +
                      "--encoding utf-8");
      break;
    }
  return lines;
}

std::string looks_like_utf8_message(const std::string& path, std::span<const uint8_t> bytes) {
  const int line = utf8_multibyte_line(bytes);
  if (line == 0) return {};
  return path + " looks like UTF-8 text (line " + std::to_string(line) +
         "); it plays as the PC's CP437 bytes: use --encoding utf-8 to convert it as it is read";
}

HostFile serve_drive_file(const std::string& dir, const std::string& name, ShowEncoding encoding) {
  return whole_file(
      [&](const FilePieces& take) { return serve_drive_file_pieces(dir, name, encoding, take); });
}

HostRead serve_drive_file_pieces(const std::string& dir, const std::string& name,
                                 ShowEncoding encoding, const FilePieces& take) {
  const std::string path = find_in_dir(dir, name);
  if (path.empty()) {
    note_after_show("no " + name + " in " + absolute_dir(dir) + " (any case of the name was looked for)");
    return {};
  }
  // Whether the show looks like UTF-8, and a UTF-8 show to convert, are judged on its first
  // bytes only, enough for every line the table can hold: memory stays bounded for any file.
  constexpr size_t kept_max = size_t(8) << 20;
  // With cp437 this is a copy of the file's start, used only for the check afterwards, while the
  // pieces go straight to take. With utf8 it is the whole input of the conversion.
  std::vector<uint8_t> kept;
  size_t handed = 0;
  bool wanted_more = true;
  const HostRead r = read_host_file_pieces(path, [&](std::span<const uint8_t> piece) {
    // The last piece is cut to fit, so kept never grows past 8 MiB, which is 128 full pieces of
    // 65536 bytes.
    if (kept.size() < kept_max)
      kept.insert(kept.end(), piece.begin(), piece.begin() + std::min(piece.size(), kept_max - kept.size()));
    // In UTF-8 mode nothing is handed over yet; returning false at the limit ends the read.
    if (encoding == ShowEncoding::utf8) return kept.size() < kept_max;
    handed += piece.size();
    wanted_more = take(piece);
    return wanted_more;
  });
  if (!r.found) {
    note_after_show("cannot read " + path + ": " + why_unreadable(path));
    return r;
  }
  if (encoding == ShowEncoding::cp437) {
    if (r.read_error)
      note_after_show("reading " + path + " failed after " + std::to_string(handed) +
                      " bytes; the show played what was read");
    const std::string looks = looks_like_utf8_message(path, kept);
    if (!looks.empty()) note_after_show(looks);
    return r;
  }
  if (r.read_error)
    note_after_show("reading " + path + " failed after " + std::to_string(kept.size()) +
                    " bytes; the show played what was read");
  if (kept.size() >= kept_max)
    note_after_show("only the first " + std::to_string(kept_max >> 20) + " MiB of " + path +
                    " were read as UTF-8");
  Cp437FromUtf8 converted = utf8_to_cp437(kept);
  for (const std::string& line : replacement_messages(path, converted.replacements))
    note_after_show(line);
  // The span points into converted and is valid only during this call. The result is ignored
  // because no second piece follows.
  take(converted.bytes);
  return r;
}

void note_after_show(const std::string& message) {
  // A failure that repeats, such as a program missing each time it is run, is thus reported once.
  for (const std::string& n : notes)
    if (n == message) return;
  notes.push_back(message);
}

void print_notes_after_show() {
  for (const std::string& n : notes) std::fprintf(stderr, "winshow: %s\n", n.c_str());
  std::fflush(stderr);
  // Cleared so that a second call prints only what was noted since.
  notes.clear();
}

void notes_reset() { notes.clear(); }
