// Parsing of the host command line.
#include "cli/options.h"

#include <charconv>

#include "host/headless/host_files.h"
#include "host/tables/pc_keys.h"
#include "platform/machine.h"

namespace {
bool parse_uint(const std::string& s, uint32_t max, uint32_t& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out <= max;
}
}  // namespace

const char* usage_text() {
  return "usage: winshow [--headless] [-C DIR] [--display ega|cga|mono|bw] [--keys SPEC]\n"
         "               [--dump DIR] [--screen FILE] [--dos-memory PARAGRAPHS]\n"
         "               [--from-pause N] [--step]\n"
         "       winshow --check [-C DIR] [--display ega|cga|mono|bw] [--dos-memory PARAGRAPHS]\n"
         "Plays the screen show install.win of DIR (default: the current directory).\n"
         "  --headless        run without a terminal, on a virtual clock\n"
         "  -C DIR            the directory that holds install.win and install.exe\n"
         "  --display KIND    ega (default), cga, mono or bw\n"
         "  --keys SPEC       headless keys: N=KEY,... puts KEY in when pause N begins\n"
         "                    (KEY: a printable character, Esc, Enter, Space, Tab, Backspace,\n"
         "                    Comma, Equals, F1..F10, Up, Down, Left, Right)\n"
         "  --dump DIR        headless: page 0 at every pause as DIR/NNNN.bin, and at the end\n"
         "                    as DIR/exit.bin with the exit status in DIR/exit.txt\n"
         "  --screen FILE     headless: 4000 bytes of page 0 to start from\n"
         "  --dos-memory P    free paragraphs of DOS memory (default 32768)\n"
         "  --from-pause N    the pauses before the N-th end at once and are not shown; what is\n"
         "                    shown or dumped starts with pause N (dumps keep their numbers)\n"
         "  --step            terminal: every pause waits for a key, whatever its length\n"
         "  --check           plays the show headless, without a screen, keys or installer, and\n"
         "                    prints what it did not do as install.win:LINE:COLUMN: warning|error\n"
         "                    lines and a summary; status 0 clean, 1 findings, 2 no script\n"
         "                    (takes only -C, --display and --dos-memory)\n"
         "  --help, --version\n";
}

bool parse_key_spec(const std::string& spec, std::map<int, std::vector<uint16_t>>& keys,
                    std::string& error) {
  size_t i = 0;
  while (i <= spec.size()) {
    size_t comma = spec.find(',', i);
    if (comma == std::string::npos) comma = spec.size();
    std::string item = spec.substr(i, comma - i);
    size_t eq = item.find('=');
    uint32_t n = 0;
    if (eq == std::string::npos || !parse_uint(item.substr(0, eq), 1000000, n) || n == 0) {
      error = "bad --keys item '" + item + "' (expected N=KEY with N from 1)";
      return false;
    }
    std::string name = item.substr(eq + 1);
    // The keys a script of keys may name: one printable character, or a key by its name.
    static const char* const names[] = {"Esc",    "Enter", "Space", "Tab", "Backspace", "Comma",
                                        "Equals", "F1",    "F2",    "F3",  "F4",        "F5",
                                        "F6",     "F7",    "F8",    "F9",  "F10",       "Up",
                                        "Down",   "Left",  "Right"};
    int code = -1;
    if (name.size() == 1 && name[0] != ',' && name[0] != '=')
      code = bios_key_for_char(static_cast<unsigned char>(name[0]));
    for (const char* allowed : names)
      if (name == allowed) code = bios_key_for_name(name);
    if (code < 0) {
      error = "bad key '" + name + "' in --keys";
      return false;
    }
    keys[int(n)].push_back(uint16_t(code));
    i = comma + 1;
  }
  return true;
}

bool parse_options(const std::vector<std::string>& argv, Options& o, std::string& error) {
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argv.size()) {
        error = "option " + a + " needs an argument";
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") o.headless = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--version") o.version = true;
    else if (a == "-C") {
      if (!value(o.dir)) return false;
    } else if (a == "--display") {
      if (!value(o.display)) return false;
      if (o.display != "ega" && o.display != "cga" && o.display != "mono" && o.display != "bw") {
        error = "bad --display '" + o.display + "' (expected ega, cga, mono or bw)";
        return false;
      }
    } else if (a == "--keys") {
      if (!value(v) || !parse_key_spec(v, o.keys, error)) return false;
    } else if (a == "--dump") {
      if (!value(o.dump_dir)) return false;
      if (o.dump_dir.empty()) {
        error = "--dump needs a directory";
        return false;
      }
    } else if (a == "--screen") {
      if (!value(v)) return false;
      HostFile f = read_host_file(v);
      if (!f.found || f.read_error) {
        error = "cannot read --screen file '" + v + "'";
        return false;
      }
      if (f.bytes.size() != 4000) {
        error = "--screen file '" + v + "' holds " + std::to_string(f.bytes.size()) +
                " bytes, not 4000";
        return false;
      }
      o.screen = std::move(f.bytes);
    } else if (a == "--dos-memory") {
      if (!value(v)) return false;
      if (!parse_uint(v, dos_paragraphs_max, o.dos_paragraphs)) {
        error = "bad --dos-memory '" + v + "' (expected 0 to " +
                std::to_string(dos_paragraphs_max) + " paragraphs)";
        return false;
      }
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--from-pause") {
      if (!value(v)) return false;
      if (!parse_uint(v, 1000000, o.from_pause) || o.from_pause == 0) {
        error = "bad --from-pause '" + v + "' (expected a pause number from 1)";
        return false;
      }
    } else if (a == "--step") {
      o.step = true;
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}
