// The host command line:
//   winshow [--headless] [-C DIR] [--display ega|cga|mono|bw] [--keys SPEC] [--dump DIR]
//           [--screen FILE] [--dos-memory PARAGRAPHS] [--from-pause N] [--step]
//   winshow --check [-C DIR] [--display ega|cga|mono|bw] [--dos-memory PARAGRAPHS]
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct Options {
  bool headless = false;
  bool help = false;
  bool version = false;
  std::string dir = ".";             // the drive's current directory
  std::string display = "ega";       // ega, cga, mono or bw
  std::map<int, std::vector<uint16_t>> keys;  // pause number -> keys that go in when it begins
  std::string dump_dir;              // empty: no dumps
  std::vector<uint8_t> screen;       // 4000 bytes of page 0, or empty
  uint32_t dos_paragraphs = 32768;
  // Checking a show, and playing from a chosen pause.
  bool check = false;                // --check: diagnostics instead of a show
  uint32_t from_pause = 0;           // --from-pause N: shown from pause N on (0: from the start)
  bool step = false;                 // --step: every pause waits for a key
};

// Parses ARGV into OPTIONS; on a bad option or argument gives false with a one-line ERROR.
bool parse_options(const std::vector<std::string>& argv, Options& options, std::string& error);

// Parses a --keys SPEC ("1=Esc,2=a,2=F1"); false with ERROR when it is malformed.
bool parse_key_spec(const std::string& spec, std::map<int, std::vector<uint16_t>>& keys,
                    std::string& error);

// The --help text.
const char* usage_text();
