// Fuzz target: the whole player on a script held in memory, on the real emulated PC.
//
// The input is the script, optionally preceded by one line of command-line options when it
// starts with "-" (no script line is a command that starts so): the options the host command
// line knows (--display, --dos-memory, --keys, --encoding; -C and --dump are accepted and have no effect
// here), parsed by the command line's own parser, and "--screen" (with or without an argument),
// which starts page 0 from the script's bytes repeated over its 4000 bytes instead of from a
// file. The headless host serves install.win from the input, has an install.exe that ends at
// once with status 0, and nothing else; the program's way out throws back here instead of
// exiting, and every module is reset before and after each input. Any exit status but the
// player's own (0, 1 for the bad-handle report, 130 for a break key) is a finding, as is
// anything the sanitizers see.
//
// Every input is also checked as --check checks it (the checker's notices are taken while the
// show plays): every diagnostic must point at a real place of the script as an editor shows it
// (a line of the file, a column of that line or just after its end), and the report --check
// prints must be one well-formed line per diagnostic, then the summary, with no byte that could
// act on a terminal. With --record FILE among the options, the show is also recorded through the
// observing host (the cast goes to memory), and the cast must be whole: a header, then one event
// a line, at times that never go back.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/check.h"
#include "cli/options.h"
#include "host/headless/headless_host.h"
#include "host/outputs/cast_output.h"
#include "host/outputs/observed_host.h"
#include "host/system/drive.h"
#include "host/system/memory_drive.h"
#include "host/system/notes.h"
#include "oracles.h"
#include "platform/machine.h"
#include "player/player.h"
#include "support/test_pc.h"

namespace {
// Thrown by the host's finish: the program's way out, back to the fuzzer.
struct ProgramEnded {
  int status;
};

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "player_fuzz: %s\n", what.c_str());
  std::abort();
}

// The diagnostics point at real places of SCRIPT, and the report is well formed.
void check_diagnostics(std::string_view script) {
  std::vector<size_t> lengths{0};  // of each editor line, without its line feed
  for (char c : script) {
    if (c == '\n') lengths.push_back(0);
    else ++lengths.back();
  }
  for (const Finding& f : check_findings()) {
    if (f.line < 1 || size_t(f.line) > lengths.size())
      finding("a diagnostic at line " + std::to_string(f.line) + " of a script of " +
              std::to_string(lengths.size()) + " lines: " + f.message);
    if (f.column < 1 || size_t(f.column) > lengths[size_t(f.line) - 1] + 1)
      finding("a diagnostic at line " + std::to_string(f.line) + ", column " +
              std::to_string(f.column) + " of a line of " +
              std::to_string(lengths[size_t(f.line) - 1]) + " characters: " + f.message);
    if (f.message.empty()) finding("a diagnostic without words");
  }
  const std::string report = check_report();
  if (!oracle::terminal_safe(report, true)) finding("the report holds a byte that acts on a terminal");
  size_t lines = 0;
  for (char c : report) lines += c == '\n';
  if (lines != check_findings().size() + 1 || report.rfind("install.win", 0) != 0)
    finding("the report is not a line per diagnostic and a summary");
}

class MemoryHost : public HeadlessHost {
 public:
  explicit MemoryHost(HeadlessConfig config) : HeadlessHost(std::move(config)) {}

  // The script is read through the drive, as the show's file is (in pieces, in its encoding).

  int run_program(const std::string& name, const std::vector<std::string>&) override {
    return strcasecmp(name.c_str(), "install.exe") == 0 ? 0 : -1;
  }

  void write_stdout(const std::string&) override {}

  [[noreturn]] void finish(int status) override { throw ProgramEnded{status}; }

};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view script = input;
  std::vector<std::string> argv = {"winshow", "--headless"};
  bool screen_from_input = false;
  if (!input.empty() && input[0] == '-') {
    const size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    script = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    std::vector<std::string> words;
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
      if (j > i) words.emplace_back(line.substr(i, j - i));
      i = j;
    }
    for (size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "--screen" || words[i].rfind("--screen=", 0) == 0) {
        screen_from_input = true;
        if (words[i] == "--screen") ++i;  // its argument names no file here
        continue;
      }
      argv.push_back(words[i]);
    }
  }
  Options options;
  std::string error;
  if (!parse_options(argv, options, error)) return 0;  // the command line would stop here

  PcConfig pc;
  pc.display = options.display;
  pc.dos_paragraphs = uint16_t(options.dos_paragraphs);
  if (screen_from_input) {
    pc.initial_page0.resize(4000);
    for (size_t i = 0; i < 4000; ++i)
      pc.initial_page0[i] = script.empty() ? 0 : uint8_t(script[i % script.size()]);
  }

  // The script is in memory, and the installer is only named.
  // The drive of the input, as a web page carries a show: install.win is the script, install.exe
  // is there (empty, never run).
  auto drive = std::make_shared<MemoryDrive>(
      "memory", std::vector<MemoryFile>{{"install.exe", {}}, {"install.win", std::vector<uint8_t>(script.begin(), script.end())}});
  auto memory = std::make_unique<MemoryHost>(HeadlessConfig{drive, options.keys, "", options.encoding});
  // With --record, the observing host records the show; the cast goes to a memory file.
  static const std::string cast_path = "/dev/shm/winshow-player-fuzz-" + std::to_string(getpid()) + ".cast";
  std::unique_ptr<CastOutput> cast;
  std::unique_ptr<Host> host = std::move(memory);
  if (!options.record.empty()) {
    cast = std::make_unique<CastOutput>(cast_path, 1);
    std::string error;
    if (!cast->open(error)) finding(error);
    host = std::make_unique<ObservedHost>(std::move(host), std::vector<ScreenObserver*>{cast.get()},
                                          headless_start_us);
  }
  reset_system();
  check_begin(drive);
  int status = -1;
  try {
    pc_start(host.get(), pc);
    player_main();
    end_program(0);
  } catch (const ProgramEnded& e) {
    status = e.status;
  }
  check_diagnostics(script);
  check_end();
  reset_system();
  notes_reset();  // what a run would tell after the show
  if (status != 0 && status != 1 && status != 130) std::abort();
  if (cast) {
    if (cast->failed()) finding("the cast could not be written");
    FILE* f = std::fopen(cast_path.c_str(), "rb");
    std::string text;
    for (int c; f && (c = std::fgetc(f)) != EOF;) text += char(c);
    if (f) std::fclose(f);
    if (const std::string problem = oracle::cast_problem(text); !problem.empty())
      finding("the cast is not whole: " + problem);
  }
  return 0;
}
