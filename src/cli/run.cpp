// The command line's way into the system: options -> host -> PC -> player.
#include "cli/run.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/check.h"
#include "cli/options.h"
#include "host/headless/headless_host.h"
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
}  // namespace

int winshow_main(const std::vector<std::string>& argv) {
  Options o;
  std::string error;
  if (!parse_options(argv, o, error)) return usage_error(error);
  if (o.help) {
    std::fputs(usage_text(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("winshow %s\n", WINSHOW_VERSION);
    return 0;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(o.dir, ec)) return usage_error("no directory '" + o.dir + "'");

  PcConfig pc;
  pc.display = display_of(o.display);
  pc.dos_paragraphs = uint16_t(o.dos_paragraphs);
  pc.initial_page0 = o.screen;

  if (o.check) {
    if (!o.keys.empty() || !o.dump_dir.empty() || !o.screen.empty() || o.from_pause || o.step)
      return usage_error("--check takes only -C, --display and --dos-memory");
    run_check(o.dir, pc);
  }

  std::unique_ptr<Host> host;
  const int first_shown_pause = o.from_pause ? int(o.from_pause) : 1;
  if (o.headless) {
    if (o.step) return usage_error("--step needs the terminal (it waits for keys)");
    if (!o.dump_dir.empty()) {
      std::filesystem::create_directories(o.dump_dir, ec);
      if (!std::filesystem::is_directory(o.dump_dir, ec))
        return usage_error("cannot create dump directory '" + o.dump_dir + "'");
    }
    HeadlessConfig config{o.dir, o.keys, o.dump_dir};
    config.first_shown_pause = first_shown_pause;
    host = std::make_unique<HeadlessHost>(std::move(config));
  } else {
    if (!o.keys.empty() || !o.dump_dir.empty() || !o.screen.empty())
      return usage_error("--keys, --dump and --screen need --headless");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
      std::fprintf(stderr,
                   "winshow: standard input and output are not a terminal; use --headless to "
                   "play the show without one\n");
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
    TerminalConfig config{o.dir};
    config.first_shown_pause = first_shown_pause;
    config.step = o.step;
    host = std::make_unique<TerminalHost>(std::move(config));
  }
  pc_start(host.get(), pc);
  player_main();
  end_program(0);
}
