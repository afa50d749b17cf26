// The checker: notices in, diagnostics out.
//
// The sink keeps every notice as a finding with its editor place; the words are the notice's own
// (screen/notice.h), told in the scene of the line being run: its command and window letter, its
// text, script text shown as the screen shows it. A notice
// that a later one of the same line says better is left out (no DOS memory for the close or the
// move that then loses its window), and one bad handle gives one error.
#include "cli/check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/outputs/cast_output.h"
#include "host/system/child_program.h"
#include "host/tables/cp437.h"
#include "host/tables/shown_text.h"
#include "host/tables/whole_file.h"
#include "player/commands.h"
#include "player/player.h"
#include "player/script.h"
#include "screen/notice.h"

namespace {
struct CheckState {
  std::shared_ptr<const Drive> drive;
  std::vector<Finding> findings;
  bool script_missing = false;
};
// Made at its first use, so that a run without --check neither registers nor runs its
// destructor (and the checker's code stays out of the pages every show touches).
CheckState& check_state() {
  static CheckState state;
  return state;
}

// Script text as the screen shows it, in quotes; long text is cut with an ellipsis.
std::string quoted(std::string_view text, size_t most) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size() && i < most; ++i) {
    const uint8_t b = uint8_t(text[i]);
    if (b >= 0x20 && b < 0x7F) out += char(b);
    else append_utf8(out, cp437_glyph(b).unicode);
  }
  if (text.size() > most) out += "…";
  return out + "\"";
}

std::string plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The text of the line being run, or empty outside the run.
std::string_view current_line() {
  const int e = notice_context.entry;
  return e >= 0 && e < line_table_size && line_table[e] ? std::string_view(line_table[e]) : std::string_view();
}

// Why the file at PATH, a path on this machine, could not be started as a program; empty when
// it could (a regular file that may be executed). What it holds is dos_program_kind's question,
// asked first: a file that is neither a program of this machine nor a script with "#!" is a
// DOS program.
std::string cannot_run(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "it is not a regular file";
  if (access(path.c_str(), X_OK) != 0) return "it is not an executable file";
  return "";
}

bool has_error(int entry) {
  for (const Finding& f : check_state().findings)
    if (f.error && f.entry == entry) return true;
  return false;
}

void add(Finding f) {
  for (const Finding& g : check_state().findings)
    if (g.line == f.line && g.column == f.column && g.message == f.message) return;
  check_state().findings.push_back(std::move(f));
}

void take_notice(const Notice& n) {
  if (std::holds_alternative<ScriptMissing>(n.kind)) {
    check_state().script_missing = true;
    return;
  }
  const int entry = notice_context.entry;
  if (n.line == 0 && entry < 0 && !std::holds_alternative<NeverPauses>(n.kind)) return;  // the shutdown
  // A bad handle after the error that caused it adds nothing.
  if (std::holds_alternative<BadHandle>(n.kind) && has_error(entry)) return;

  NoticeScene scene;
  scene.command = notice_context.command;
  scene.window = notice_context.window;
  scene.line = current_line();
  if (std::holds_alternative<InstallerMissing>(n.kind)) {
    const Drive& drive = *check_state().drive;
    scene.installer_on_drive = drive.stat("install.exe").has_value();
    scene.installer_dos_kind = dos_program_kind(drive, "install.exe");
    scene.installer_has_host_path = !drive.host_path("install.exe").empty();
    scene.installer_cannot_run = cannot_run(drive.host_path("install.exe"));
  }
  scene.quote = quoted;
  Finding f;
  f.message = notice_words(n, scene);
  f.error = notice_is_error(n);
  if (f.message.empty()) return;
  if (n.line > 0) {
    f.line = n.line;
    f.column = n.column;
  } else if (entry >= 0) {
    int at = n.at;
    const std::string_view line = current_line();
    if (at < 0 && !n.text.empty() && n.text.data() >= line.data() &&
        n.text.data() <= line.data() + line_block_bytes)
      at = int(n.text.data() - line.data());
    const EditorPlace p = script_place(entry, std::max(at, 0));
    f.line = p.line;
    f.column = p.column;
    f.entry = entry;
  }
  add(std::move(f));
}
}  // namespace

void check_begin(std::shared_ptr<const Drive> drive) {
  CheckState& check = check_state();
  check = CheckState{};
  check.drive = std::move(drive);
  notice_sink = take_notice;
}

void check_end() { notice_sink = nullptr; }

const std::vector<Finding>& check_findings() { return check_state().findings; }

std::string check_report(const std::string& file, bool json) {
  std::vector<Finding> sorted = check_state().findings;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  // The show ends at an error: what comes after it was never run, so never checked.
  for (Finding& f : sorted)
    if (f.error && f.entry >= 0 && script_place(f.entry + 1, 0).line > f.line)
      f.message += "; the lines after it were not checked";
  std::string out;
  if (json) {
    // JSON Lines: one object a finding, for a CI's annotations.
    for (const Finding& f : sorted) {
      out += "{\"file\": \"";
      json_escape(file, out);
      out += "\", \"line\": " + std::to_string(f.line) + ", \"column\": " + std::to_string(f.column) +
             ", \"severity\": \"" + (f.error ? "error" : "warning") + "\", \"message\": \"";
      json_escape(f.message, out);
      out += "\"}\n";
    }
    return out;
  }
  const std::string shown = shown_text(file);
  int warnings = 0, errors = 0;
  for (const Finding& f : sorted) {
    (f.error ? errors : warnings)++;
    out += shown + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " +
           (f.error ? "error: " : "warning: ") + f.message + "\n";
  }
  if (warnings == 0 && errors == 0) return out + shown + ": no problems found\n";
  std::string summary;
  if (warnings) summary = plural(warnings, "warning", "warnings");
  if (errors) summary += (summary.empty() ? "" : ", ") + plural(errors, "error", "errors");
  return out + shown + ": " + summary + "\n";
}

std::string check_script_path(const Drive& drive, const std::string& named, std::string& why) {
  const std::optional<DriveEntry> entry = drive.stat("install.win");
  // A script of this machine by the path as it was named; one inside an image or an archive as
  // SOURCE:PATH picks it.
  const bool of_this_machine = !entry || !drive.host_path(entry->name).empty();
  const std::string name = entry ? entry->name : std::string("install.win");
  const std::string path = !of_this_machine ? drive.file_where(name)
                           : named == "."   ? name
                           : named.back() == '/' ? named + name
                                                 : named + "/" + name;
  why.clear();
  if (!entry) {
    why = "there is no install.win in '" + shown_text(named) + "' (any case of the name was looked for)";
    return path;
  }
  if (entry->directory) {
    why = shown_text(path) + " is a directory, not a script";
    return path;
  }
  // Only a regular file is read: a FIFO or a device would hold the check up, or never end.
  const std::string host = drive.host_path(entry->name);
  struct stat st;
  if (!host.empty() && stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    why = shown_text(path) + " is " + (S_ISFIFO(st.st_mode) ? "a FIFO" : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device" : "a socket") +
          ", not a regular file";
    return path;
  }
  std::string reason;
  if (!drive.open(entry->name, &reason)) why = "cannot read " + shown_text(path) + ": " + (reason.empty() ? "it cannot be opened" : reason);
  return path;
}

CheckHost::CheckHost(std::shared_ptr<const Drive> drive, std::string named, CheckOptions options)
    : HeadlessHost(HeadlessConfig{drive, {}, {}, options.encoding}),
      drive_(std::move(drive)),
      named_(std::move(named)),
      options_(options) {}

int CheckHost::run_program(const std::string& name, const std::vector<std::string>&) {
  // Only looked for: a check starts nothing.
  return dos_program_kind(*drive_, name).empty() && can_spawn(drive_->host_path(name)) &&
                 cannot_run(drive_->host_path(name)).empty()
             ? 0
             : -1;
}

void CheckHost::write_stdout(const std::string&) {}

void CheckHost::finish(int status) {
  check_end();
  CheckState& check = check_state();
  std::string why;
  const std::string path = check_script_path(*drive_, named_, why);
  if (check.script_missing) {
    std::fprintf(stderr, "winshow: %s\n", why.empty() ? ("cannot read " + shown_text(path)).c_str() : why.c_str());
    std::exit(2);
  }
  if (status != 0 && std::none_of(check.findings.begin(), check.findings.end(),
                                  [](const Finding& f) { return f.error; })) {
    // A bad handle found where nothing listened (inside an operation that reports for itself).
    const EditorPlace p = script_place(notice_context.entry, 0);
    check.findings.push_back(Finding{p.line, p.column, true,
                                     "bad window handle: the show ends here with status " + std::to_string(status),
                                     notice_context.entry});
  }
  // Every byte of the script in the report is a glyph already; a control byte that slipped
  // through would be escaped here.
  std::string reason;
  if (!write_standard_output(shown_text(check_report(path, options_.json), true), reason)) {
    std::fprintf(stderr, "winshow: cannot write to standard output: %s\n", reason.c_str());
    std::exit(output_failed_status);
  }
  std::exit(check.findings.empty() ? 0 : 1);
}

void run_check(std::shared_ptr<const Drive> drive, const std::string& named,
               const PcConfig& config, const CheckOptions& options) {
  // A script that cannot be read is said to be so at once, as it is, before anything plays.
  std::string why;
  check_script_path(*drive, named, why);
  if (!why.empty()) {
    std::fprintf(stderr, "winshow: %s\n", why.c_str());
    std::exit(2);
  }
  CheckHost host(drive, named, options);
  check_begin(std::move(drive));
  pc_start(&host, config);
  player_main();
  end_program(0);
}
