// The command line's way into the system: options -> host -> PC -> player; and the converter
// of show files between CP437 and UTF-8 (--convert-to).
#include "cli/run.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/options.h"
#include "host/headless/headless_host.h"
#include "host/headless/host_files.h"
#include "host/tables/cp437.h"
#include "host/terminal/terminal_host.h"
#include "platform/machine.h"
#include "player/player.h"

namespace {
Display display_of(const std::string& name) {
  if (name == "cga") return Display::cga;
  if (name == "mono") return Display::mono;
  if (name == "bw") return Display::bw;
  return Display::ega;
}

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

// --convert-to: writes the show file FILE converted to TO on standard output; the characters
// that became '?' are told on standard error. 0, or 2 when FILE cannot be read.
int convert_file(const std::string& file, const std::string& to) {
  HostFile in = read_host_file(file);
  if (!in.found || in.read_error) {
    std::fprintf(stderr, "winshow: cannot read '%s'\n", file.c_str());
    return 2;
  }
  std::string out;
  std::vector<std::string> messages;
  if (to == "utf-8") {
    out = cp437_to_utf8(in.bytes);
    if (std::string looks = looks_like_utf8_message(file, in.bytes); !looks.empty())
      messages.push_back(file + " is already UTF-8 text, it seems; converted as CP437 all the same");
  } else {
    Cp437FromUtf8 converted = utf8_to_cp437(in.bytes);
    out.assign(converted.bytes.begin(), converted.bytes.end());
    messages = replacement_messages(file, converted.replacements);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  for (const std::string& m : messages) std::fprintf(stderr, "winshow: %s\n", m.c_str());
  return 0;
}

// Makes the --dump directory DIR with its parents; false with the reason in WHY.
bool make_dump_dir(const std::string& dir, std::string& why) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (std::filesystem::is_directory(dir)) return true;
  why = ec ? ec.message() : "not a directory";
  return false;
}
}  // namespace

int winshow_main(const std::vector<std::string>& argv) {
  Options o;
  std::string error;
  if (!parse_options(argv, o, error)) return usage_error(error);
  if (o.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("winshow %s\n", WINSHOW_VERSION);
    return 0;
  }
  if (!o.convert_to.empty()) return convert_file(o.operands.front(), o.convert_to);
  std::error_code ec;
  if (!std::filesystem::is_directory(o.dir, ec)) return usage_error("no directory '" + o.dir + "'");

  PcConfig pc;
  pc.display = display_of(o.display);
  pc.dos_paragraphs = uint16_t(o.dos_paragraphs);
  pc.initial_page0 = o.screen;

  std::unique_ptr<Host> host;
  if (o.headless) {
    std::string why;
    if (!o.dump_dir.empty() && !make_dump_dir(o.dump_dir, why)) {
      std::fprintf(stderr, "winshow: cannot create the dump directory '%s': %s\n",
                   o.dump_dir.c_str(), why.c_str());
      return dump_failed_status;
    }
    host = std::make_unique<HeadlessHost>(HeadlessConfig{o.dir, o.keys, o.dump_dir, o.encoding});
  } else {
    if (!o.keys.empty() || !o.dump_dir.empty() || !o.screen.empty())
      return usage_error("--keys, --dump and --screen need --headless");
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
    // The terminal's character set comes from the locale; numbers stay as C writes them.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    host = std::make_unique<TerminalHost>(TerminalConfig{o.dir, o.encoding});
  }
  pc_start(host.get(), pc);
  player_main();
  end_program(0);
}
