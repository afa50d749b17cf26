// Fuzz target: the whole player on a script held in memory, on the real emulated PC.
//
// The input is the script, optionally preceded by one line of command-line options when it
// starts with "-" (no script line is a command that starts so): the options the host command
// line knows (--display, --dos-memory, --keys; -C and --dump are accepted and have no effect
// here), parsed by the command line's own parser, and "--screen" (with or without an argument),
// which starts page 0 from the script's bytes repeated over its 4000 bytes instead of from a
// file. The headless host serves install.win from the input, has an install.exe that ends at
// once with status 0, and nothing else; the program's way out throws back here instead of
// exiting, and every module is reset before and after each input. Any exit status but the
// player's own (0, 1 for the bad-handle report, 130 for a break key) is a finding, as is
// anything the sanitizers see.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "host/headless/headless_host.h"
#include "platform/machine.h"
#include "player/player.h"
#include "support/test_pc.h"

namespace {
// Thrown by the host's finish: the program's way out, back to the fuzzer.
struct ProgramEnded {
  int status;
};

class MemoryHost : public HeadlessHost {
 public:
  MemoryHost(HeadlessConfig config, std::string_view script)
      : HeadlessHost(std::move(config)), script_(script) {}

  HostFile read_file(const std::string& name) override {
    HostFile f;
    if (strcasecmp(name.c_str(), "install.win") != 0) return f;
    f.found = true;
    f.bytes.assign(script_.begin(), script_.end());
    return f;
  }

  // The script in pieces of 4 KiB, as a file is read.
  HostRead read_file_pieces(const std::string& name, const FilePieces& take) override {
    if (strcasecmp(name.c_str(), "install.win") != 0) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(script_.data());
    for (size_t at = 0; at < script_.size(); at += 4096) {
      const size_t n = script_.size() - at < 4096 ? script_.size() - at : 4096;
      if (!take({bytes + at, n})) break;
    }
    return {true, false};
  }

  int run_program(const std::string& name, const std::vector<std::string>&) override {
    return strcasecmp(name.c_str(), "install.exe") == 0 ? 0 : -1;
  }

  void write_stdout(const std::string&) override {}

  [[noreturn]] void finish(int status) override { throw ProgramEnded{status}; }

 private:
  std::string_view script_;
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

  // No drive: the script is in memory, and the installer is only named.
  MemoryHost host(HeadlessConfig{nullptr, options.keys, ""}, script);
  reset_system();
  int status = -1;
  try {
    pc_start(&host, pc);
    player_main();
    end_program(0);
  } catch (const ProgramEnded& e) {
    status = e.status;
  }
  reset_system();
  if (status != 0 && status != 1 && status != 130) std::abort();
  return 0;
}
