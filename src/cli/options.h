// The host command line:
//   winshow [--headless] [-C DIR | DIR] [--display ega|cga|mono|bw] [--encoding cp437|utf-8]
//           [--keys LIST] [--dump DIR] [--screen FILE] [--dos-memory PARAGRAPHS]
//           [--from-pause N] [--step]
//   winshow --html FILE [-C DIR] [--display ega|cga|mono|bw] [--encoding cp437|utf-8]
//           [--from-pause N]
//   winshow --check [-C DIR] [--display ega|cga|mono|bw] [--dos-memory PARAGRAPHS]
//   winshow --convert-to utf-8|cp437 FILE
//
// The options are one table (options.cpp): each entry gives the names getopt_long accepts, the
// line --help shows and what the option does to Options, so a new option is one entry.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/outputs/raster.h"
#include "host/system/show_file.h"
#include "platform/core.h"

struct Options {
  bool headless = false;
  bool help = false;
  bool version = false;
  std::string dir = ".";             // the show's source: -C SOURCE, or the one operand
  Display display = Display::ega;    // --display ega, cga, mono or bw
  bool dir_given = false;            // -C was given (else the one operand may name it)
  bool quiet = false;                // -q: no notes after the show on standard error
  std::map<int, std::vector<uint16_t>> keys;  // pause number -> keys that go in when it begins
  std::string dump_dir;              // empty: no dumps
  std::vector<uint8_t> screen;       // 4000 bytes of page 0, or empty
  uint32_t dos_paragraphs = 32768;
  ShowEncoding encoding = ShowEncoding::cp437;  // how install.win is stored
  std::string convert_to;            // "utf-8" or "cp437": convert a file instead of playing
  std::vector<std::string> operands;  // the words that are not options (FILE of --convert-to)
  // Recordings and pictures of the show (empty: none).
  std::string record;                // --record FILE: an asciicast v2 recording
  std::string gif;                   // --gif FILE: an animated GIF
  std::string png_dir;               // --png DIR: a PNG per pause and at the end
  std::string title;                 // --title TEXT: the cast's title (empty: none)
  bool gif_loop = false;             // --gif-loop: the GIF plays again and again
  bool hold_last_pause = false;      // --hold-last-pause: recordings end on the last pause
  PictureSize picture_size;          // --scale N, --aspect 4:3: the GIF's and the PNGs' size
  uint64_t max_pause_us = 0;         // --max-pause SECONDS: the longest a recorded screen stands
  std::string html;                  // --html FILE: a web page that plays the show
  // Checking a show, and playing from a chosen pause.
  bool check = false;                // --check: diagnostics instead of a show
  std::vector<std::string> check_dirs;  // --check DIR...: the shows to check (else dir)
  bool json = false;                 // --format=json: the findings as JSON, one object a line
  uint32_t from_pause = 0;           // --from-pause N: shown from pause N on (0: from the start)
  bool step = false;                 // --step: every pause waits for a key
  bool no_installer = false;         // --no-installer: the "*" line starts nothing
};

// Parses ARGV (ARGV[0] is the program) into OPTIONS with getopt_long: "--opt=value", "-Cdir",
// "--" and unique abbreviations of long names are accepted. False with a one-line ERROR (no
// "winshow: " in front) on a bad option or argument.
bool parse_options(const std::vector<std::string>& argv, Options& options, std::string& error);

// Parses a --keys LIST ("1=Esc,2=a,2=F1"); false with ERROR when it is malformed.
[[gnu::cold]] bool parse_key_list(const std::string& list, std::map<int, std::vector<uint16_t>>& keys,
                    std::string& error);

// TEXT as it can be shown in a message: bytes that are not printable ASCII as \xNN, so that no
// argument or file name ever reaches the terminal as a control sequence.
std::string shown(const std::string& text);

// The --help text: the synopsis, then every option on a line of its own, then the exit statuses.
[[gnu::cold]] std::string usage_text();
