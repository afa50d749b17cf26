// Parsing of the host command line: one table of options, read by getopt_long.
//
// Each entry of the table names an option (long name, optional short letter), the word for its
// argument (none for a switch), its one line of --help and the function that applies it. The
// getopt_long tables and the --help text are built from it, so they cannot disagree.
#include "cli/options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cctype>
#include <algorithm>
#include <charconv>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/system/directory_drive.h"
#include "host/tables/pc_keys.h"
#include "host/tables/shown_text.h"
#include "host/text_page.h"
#include "platform/machine.h"

namespace {
// Reads S as a plain decimal number from 0 to MAX. from_chars takes no sign, blank or 0x for an
// unsigned value, so "-1", "+5" and " 5" are refused, and a number too large for 32 bits comes
// back as an error. OUT counts only when the result is true: with MAX 8, "9" is refused but has
// already been stored in OUT.
bool parse_uint(const std::string& s, uint32_t max, uint32_t& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The end pointer must have reached the end of S, else "12x" would pass as 12.
  return ec == std::errc() && p == s.data() + s.size() && out <= max;
}

using Apply = bool (*)(Options& o, const std::string& value, std::string& error);

// One row of the table. Its position matters: row i is known to getopt_long by the code 256 + i,
// and --help lists the rows in this order. A null argument makes the option a switch in the getopt
// tables and in --help alike.
struct OptionSpec {
  const char* name;      // the long name, without "--"
  char letter;           // the short option letter, or 0
  const char* argument;  // the word for the argument in --help, or nullptr for a switch
  const char* help;      // one line
  // Returns true when the value is taken. On false it has put the whole one-line message in ERROR,
  // because parse_options adds nothing to it. A switch gets an empty value.
  Apply apply;
};

bool set_display(Options& o, const std::string& v, std::string& error) {
  if (display_by_name(v, o.display)) return true;
  error = "bad --display '" + shown_text(v) + "' (expected ega, cga, mono or bw)";
  return false;
}

// Serves both --encoding and --convert-to, so OPTION is the name to put in the message. Only the
// spellings compared here count ("Utf-8" is refused), and OUT is left as it was on a refusal.
[[gnu::cold]] bool set_encoding(ShowEncoding& out, const char* option, const std::string& v,
                  std::string& error) {
  if (v == "utf-8" || v == "UTF-8" || v == "utf8") out = ShowEncoding::utf8;
  else if (v == "cp437" || v == "CP437") out = ShowEncoding::cp437;
  else {
    error = std::string("bad ") + option + " '" + shown_text(v) + "' (expected cp437 or utf-8)";
    return false;
  }
  return true;
}

// Takes the file only if it gives exactly text_page::page_bytes bytes. o.screen is set at the very
// end, so a refused file leaves it alone.
[[gnu::cold]] bool set_screen(Options& o, const std::string& v, std::string& error) {
  // The size is looked at before anything is read, so a large file costs nothing.
  struct stat st;
  // Only a regular file has a size worth believing beforehand. Where stat fails, or V is something
  // else such as a pipe, the reading below decides.
  if (stat(v.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size != text_page::page_bytes) {
    error = "--screen file '" + shown_text(v) + "' holds " + std::to_string(st.st_size) +
            " bytes, not 4000";
    return false;
  }
  std::unique_ptr<DriveFile> file = open_host_file(v);
  // One byte more than a page, so that a file that has grown since stat is noticed: it gives 4001
  // bytes, not 4000. With a buffer of just a page the reading would stop at 4000 and the extra
  // would go unseen.
  std::vector<uint8_t> page(size_t(text_page::page_bytes) + 1);
  size_t got = 0;
  long n = 0;
  // A read may give less than was asked for, so this goes on until the end of the file (0), an
  // error (below 0) or a full buffer.
  while (file && got < page.size() &&
         (n = file->read(std::span<uint8_t>(page.data() + got, page.size() - got))) > 0)
    got += size_t(n);
  // N still holds the result of the last read, which tells an error after some bytes from an
  // ordinary end of file.
  if (!file || n < 0) {
    error = "cannot read --screen file '" + shown_text(v) + "'";
    return false;
  }
  if (got != size_t(text_page::page_bytes)) {
    error = "--screen file '" + shown_text(v) + "' changed while it was read";
    return false;
  }
  // Drops the spare byte: GOT is exactly a page here.
  page.resize(got);
  o.screen = std::move(page);
  return true;
}

// The lambdas capture nothing, so each converts to the plain function pointer of Apply. A switch
// returns the assignment itself, which stores true and reports success at once. An option given
// twice runs its function twice: a plain value is replaced by the later one, while --keys adds to
// the keys already there.
const OptionSpec option_table[] = {
    {"headless", 0, nullptr, "play without a terminal, on a virtual clock",
     [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
    {"directory", 'C', "SOURCE", "the show's folder, disk image or archive (default .)",
     [](Options& o, const std::string& v, std::string& e) {
       if (v.empty()) e = "-C needs a directory";
       o.dir = v;
       // Kept apart from dir, which has a value even without -C. parse_options needs to know
       // whether the source was named, to decide if a bare argument may name it.
       o.dir_given = true;
       return !v.empty();
     }},
    {"display", 0, "KIND", "the display: ega (default), cga, mono or bw", set_display},
    {"encoding", 0, "NAME", "how install.win is stored: cp437 (default) or utf-8",
     [](Options& o, const std::string& v, std::string& e) {
       return set_encoding(o.encoding, "--encoding", v, e);
     }},
    {"keys", 0, "LIST", "headless: N=KEY,... types KEY when pause N begins",
     [](Options& o, const std::string& v, std::string& e) { return parse_key_list(v, o.keys, e); }},
    {"dump", 0, "DIR", "headless: each pause's screen and the last one into DIR",
     [](Options& o, const std::string& v, std::string& e) {
       if (v.empty()) e = "--dump needs a directory";
       o.dump_dir = v;
       return !v.empty();
     }},
    {"screen", 0, "FILE", "headless: 4000 bytes of page 0 to start from", set_screen},
    {"dos-memory", 0, "P", "free paragraphs of DOS memory (default 32768)",
     [](Options& o, const std::string& v, std::string& e) {
       if (parse_uint(v, dos_paragraphs_max, o.dos_paragraphs)) return true;
       e = "bad --dos-memory '" + shown_text(v) + "' (expected 0 to " + std::to_string(dos_paragraphs_max) +
           " paragraphs)";
       return false;
     }},
    {"record", 0, "FILE", "record the show as an asciicast v2 file (FILE.cast)",
     [](Options& o, const std::string& v, std::string& e) {
       if (v.empty()) e = "--record needs a file";
       o.record = v;
       return !v.empty();
     }},
    {"gif", 0, "FILE", "the show as an animated GIF of the VGA screen",
     [](Options& o, const std::string& v, std::string& e) {
       if (v.empty()) e = "--gif needs a file";
       o.gif = v;
       return !v.empty();
     }},
    {"gif-loop", 0, nullptr, "the GIF plays again and again (else once)",
     [](Options& o, const std::string&, std::string&) { return o.gif_loop = true; }},
    {"max-pause", 0, "SECONDS", "a recorded screen stands that long at most",
     [](Options& o, const std::string& v, std::string& e) {
       // Stays null for an empty value, which the test of END below then refuses.
       char* end = nullptr;
       const double s = v.empty() ? 0 : std::strtod(v.c_str(), &end);
       // END at the terminating zero means the whole text was a number, so "5s" is refused. A NaN
       // fails both comparisons and an infinity the upper one, so neither reaches the conversion
       // to an integer.
       if (end && *end == '\0' && s >= 0.01 && s <= 86400) {
         // Rounded to the nearest microsecond: 2.5 becomes 2500000. The lower limit of 0.01 gives
         // 10000, so an accepted value is not 0, which parse_options reads as "not given".
         o.max_pause_us = uint64_t(s * 1e6 + 0.5);
         return true;
       }
       e = "bad --max-pause '" + shown_text(v) + "' (expected seconds from 0.01 to 86400)";
       return false;
     }},
    {"hold-last-pause", 0, nullptr, "--record and --gif end on the last pause's screen",
     [](Options& o, const std::string&, std::string&) { return o.hold_last_pause = true; }},
    {"scale", 0, "N", "the GIF and the PNGs N times 720x400 (1 to 8)",
     [](Options& o, const std::string& v, std::string& e) {
       // Read into a local first, so a refused number does not reach picture_size. The lower bound
       // is tested here because parse_uint checks only the upper one.
       uint32_t n = 0;
       if (parse_uint(v, 8, n) && n >= 1) {
         o.picture_size.scale = int(n);
         return true;
       }
       e = "bad --scale '" + shown_text(v) + "' (expected 1 to 8)";
       return false;
     }},
    {"aspect", 0, "4:3", "the GIF and the PNGs as the 4:3 monitor showed them",
     [](Options& o, const std::string& v, std::string& e) {
       if (v == "4:3") return o.picture_size.four_by_three = true;
       e = "bad --aspect '" + shown_text(v) + "' (expected 4:3)";
       return false;
     }},
    {"title", 0, "TEXT", "the title in the header of the --record file",
     [](Options& o, const std::string& v, std::string&) {
       // Any text will do, even an empty one, so there is nothing to refuse.
       o.title = v;
       return true;
     }},
    {"png", 0, "DIR", "a picture of each pause (DIR/NNNN.png) and of the end",
     [](Options& o, const std::string& v, std::string& e) {
       if (v.empty()) e = "--png needs a directory";
       o.png_dir = v;
       return !v.empty();
     }},
    {"html", 0, "FILE", "one web page (FILE.html) that plays the show live",
     [](Options& o, const std::string& v, std::string& e) {
       if (v.empty()) e = "--html needs a file";
       o.html = v;
       return !v.empty();
     }},
    {"from-pause", 0, "N", "show and dump from pause N; earlier ones end unseen",
     [](Options& o, const std::string& v, std::string& e) {
       // Pause 0 is refused because 0 in from_pause stands for "not given": the page of --html
       // then starts from pause 1. The upper limit keeps the number well inside an int, to which
       // it is later converted.
       if (parse_uint(v, 1000000, o.from_pause) && o.from_pause > 0) return true;
       e = "bad --from-pause '" + shown_text(v) + "' (expected a pause number from 1)";
       return false;
     }},
    {"step", 0, nullptr, "terminal: every pause waits for a key",
     [](Options& o, const std::string&, std::string&) { return o.step = true; }},
    {"no-installer", 0, nullptr, "the \"*\" line starts nothing (the show goes on)",
     [](Options& o, const std::string&, std::string&) { return o.no_installer = true; }},
    {"check", 0, nullptr, "tell, by line, what the shows (SOURCE...) do not do",
     [](Options& o, const std::string&, std::string&) { return o.check = true; }},
    {"format", 0, "FORM", "--check's findings as text (default) or json",
     [](Options& o, const std::string& v, std::string& e) {
       // The comma makes the result true whichever form was named. Returning the assignment alone,
       // as the switches do, would refuse "text", for which json becomes false.
       if (v == "json" || v == "text") return (o.json = v == "json"), true;
       e = "bad --format '" + shown(v) + "' (expected text or json)";
       return false;
     }},
    {"convert-to", 0, "NAME", "print FILE converted to utf-8 or to cp437",
     [](Options& o, const std::string& v, std::string& e) {
       // Has no value until set_encoding succeeds, so it is read only after that test.
       ShowEncoding to;
       if (!set_encoding(to, "--convert-to", v, e)) return false;
       // Stores one fixed spelling whichever was typed ("utf8" and "UTF-8" both give "utf-8"). A
       // text that is not empty also tells parse_options that a conversion was asked for.
       o.convert_to = to == ShowEncoding::utf8 ? "utf-8" : "cp437";
       return true;
     }},
    {"quiet", 'q', nullptr, "no notes on standard error after the show",
     [](Options& o, const std::string&, std::string&) { return o.quiet = true; }},
    {"help", 'h', nullptr, "show this help and end",
     [](Options& o, const std::string&, std::string&) { return o.help = true; }},
    {"version", 'V', nullptr, "show the version and end",
     [](Options& o, const std::string&, std::string&) { return o.version = true; }},
};
constexpr int option_count = int(sizeof option_table / sizeof option_table[0]);

// The options whose long names begin with WORD (as typed after "--", up to any '=').
std::vector<std::string> long_names_starting(const std::string& word) {
  std::vector<std::string> names;
  // The comparison stops at the length of WORD, so a full name also brings in the longer ones that
  // begin with it: "gif" gives gif and gif-loop. An empty WORD matches every row.
  for (const OptionSpec& s : option_table)
    if (std::strncmp(s.name, word.c_str(), word.size()) == 0) names.push_back(s.name);
  return names;
}

}  // namespace

// Makes shown_text available under this name outside this file; html_page.cpp uses it for the file
// name in its messages.
std::string shown(const std::string& text) { return shown_text(text); }

namespace {

// The keys a list of keys may name, besides one printable character.
const char* const key_list_names[] = {"Esc",    "Enter", "Space", "Tab", "Backspace", "Comma",
                                      "Equals", "F1",    "F2",    "F3",  "F4",        "F5",
                                      "F6",     "F7",    "F8",    "F9",  "F10",       "Up",
                                      "Down",   "Left",  "Right"};

// True when A and B are the same word but for the case of ASCII letters.
bool same_word_any_case(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// How many letters must be put in, taken out or changed to make A into B (ASCII case aside).
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // The value of the previous round one column to the left. It has to be saved before row[0] is
    // overwritten, and again at each column, since the row is updated in place.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      // The cheapest of taking out A's letter, putting in B's letter, and going on from the
      // diagonal, which is free when the letters agree. For "tb" and "Tab" the row goes from 0 1 2
      // 3 to 1 0 1 2 and then to 2 1 1 1, so the distance is 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// What to write instead of NAME, which is no key: the usual names of a few keys, or the key
// name a slip of one or two letters away, else what a key may be.
std::string key_hint(const std::string& name) {
  // Looked at before the distances, because some of these words are too far from the key's name to
  // be found that way: "escape" is three letters away from "Esc".
  static const std::pair<const char*, const char*> other_names[] = {
      {"escape", "Esc"}, {"return", "Enter"}, {"ret", "Enter"}, {"bs", "Backspace"},
      {"blank", "Space"}, {",", "Comma"}, {"=", "Equals"}};
  for (const auto& [other, key] : other_names)
    if (same_word_any_case(name, other)) return std::string("did you mean ") + key + "?";
  const char* nearest = nullptr;
  // One more than the largest distance accepted, so only one or two slips count.
  size_t best = 3;
  for (const char* key : key_list_names) {
    const size_t d = edit_distance(name, key);
    // The slips may be at most half of the key's letters, else a short name such as "Up" would be
    // offered for any two letters. For "F11" the hint is F1: one slip in two letters just passes,
    // and F10, equally near, comes later in the list and does not replace it.
    if (d < best && 2 * d <= std::strlen(key)) {
      best = d;
      nearest = key;
    }
  }
  if (nearest) return std::string("did you mean ") + nearest + "?";
  std::string list;
  for (const char* key : key_list_names) list += std::string(list.empty() ? "" : " ") + key;
  return "a key is one printable character other than , and =, or one of " + list +
         ", in any case";
}

// The one-line error for the option ARG that getopt_long did not accept; LETTER is its optopt
// (the letter of a short option, 0 or a table value for a long one).
[[gnu::cold]] std::string unknown_option(const std::string& arg, int letter) {
  // getopt_long hands a short option's letter over as a char, which may be negative.
  if (letter != 0 && letter < 256)
    return "unknown option '-" + shown_text(std::string(1, char(letter))) + "'";
  // From here on the option was not reported by a letter. A word without "--" in front is named as
  // it stands; the test also makes sure that the substr below starts inside ARG.
  if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) return "unknown option '" + shown_text(arg) + "'";
  // Without an '=' the count is npos - 2, still far beyond any length, and substr cuts it to the
  // rest of the word.
  const std::string word = arg.substr(2, arg.find('=') - 2);
  std::vector<std::string> names = long_names_starting(word);
  // getopt_long answers '?' both for an unknown name and for a beginning shared by several, so the
  // candidates are counted again here. For "--di" the message lists --directory and --display.
  if (names.size() > 1) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "--" : ", --") + n;
    return "ambiguous option '--" + shown_text(word) + "' (" + list + ")";
  }
  // A single match that was refused all the same points to a value given to a switch, as in
  // --quiet=1. The row is looked up again because the list holds only names.
  if (names.size() == 1) {
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : option_table)
      if (names[0] == s.name) spec = &s;
    if (spec && !spec->argument) return "option '--" + names[0] + "' takes no argument";
  }
  return "unknown option '--" + shown_text(word) + "'";
}
}  // namespace

// The option lines come from option_table, but the synopsis above them and the notes on keys and
// exit statuses below are written by hand. A new option, key name or status has to be added there
// too.
std::string usage_text() {
  std::string text =
      "usage: winshow [--headless] [-C SOURCE | SOURCE] [--display KIND]\n"
      "               [--encoding NAME] [--keys LIST] [--dump DIR] [--screen FILE]\n"
      "               [--dos-memory P] [--record FILE] [--gif FILE] [--png DIR]\n"
      "               [--from-pause N] [--step] [--no-installer]\n"
      "       winshow --html FILE [-C SOURCE | SOURCE] [--display KIND]\n"
      "               [--encoding NAME] [--from-pause N]\n"
      "       winshow --check [--format json] [-C SOURCE] [SOURCE...] [--display KIND]\n"
      "               [--encoding NAME] [--dos-memory P]\n"
      "       winshow --convert-to NAME FILE\n"
      "       winshow gallery [-j N] [-q] [--shard K/N] OUTDIR SOURCE...\n"
      "Plays the screen show install.win of SOURCE (default: the current directory):\n"
      "a folder, a FAT disk image or an archive; SOURCE:PATH picks a show inside it.\n";
  for (const OptionSpec& s : option_table) {
    std::string left = "  ";
    if (s.letter) left += std::string("-") + s.letter + ", ";
    left += std::string("--") + s.name;
    if (s.argument) left += std::string(" ") + s.argument;
    // The help text starts at column 24. "  --display KIND" has 16 characters and gets 8 blanks; "
    // -C, --directory SOURCE" already fills 24 and gets a single blank, so the two texts do not
    // run together.
    if (left.size() < 24) left.resize(24, ' ');
    else left += ' ';
    text += left + s.help + "\n";
  }
  text +=
      "KEY of --keys: a printable character other than , and =, or one of Esc Enter\n"
      "Space Tab Backspace Comma Equals F1..F10 Up Down Left Right, in any case.\n"
      "FILE of --convert-to may be - for standard input; FILE of --html, and of\n"
      "--record and --gif with --headless, may be - for standard output.\n"
      "Exit status: 0 the show ended (also by Escape, or with no install.win);\n"
      "1 a bad window handle; 2 a bad command line or no usable terminal;\n"
      "3 an output (a dump, the cast, the GIF, a picture, the page, standard output)\n"
      "could not be written whole, as told;\n"
      "4 the show ended before the --from-pause pause; 5 the source cannot be read\n"
      "(a damaged image or archive); 6 the source holds several shows (pick one:\n"
      "SOURCE:PATH); 7 with gallery, some source could not be read or some show\n"
      "not rendered;\n"
      "130 Ctrl-C or Ctrl-Break at a pause; 128+N ended by signal N (129 SIGHUP).\n";
  return text;
}

// Adds the keys of LIST, items of the form N=KEY separated by commas, to KEYS. Nothing is cleared
// first, so a second --keys continues the first. On an error the items before the bad one have
// already been added.
bool parse_key_list(const std::string& list, std::map<int, std::vector<uint16_t>>& keys,
                    std::string& error) {
  size_t i = 0;
  while (i <= list.size()) {
    size_t comma = list.find(',', i);
    if (comma == std::string::npos) comma = list.size();
    std::string item = list.substr(i, comma - i);
    size_t eq = item.find('=');
    uint32_t n = 0;
    // The number is cut at the first '=', and an empty one, as in "=a", fails in parse_uint. The
    // limit of 1000000 lets N be converted to int below.
    if (eq == std::string::npos || !parse_uint(item.substr(0, eq), 1000000, n) || n == 0) {
      error = "bad --keys item '" + shown_text(item) + "' (expected N=KEY with N from 1)";
      return false;
    }
    std::string name = item.substr(eq + 1);
    int code = -1;
    // A lone '=' is left without a code, so "2==" ends in the error whose hint names Equals. A
    // comma as a key needs its name as well, since it has already split the list.
    if (name.size() == 1 && name[0] != ',' && name[0] != '=')
      code = bios_key_for_char(static_cast<unsigned char>(name[0]));
    // A key's name in any case: "esc", "ESC" and "Esc" are one key.
    for (const char* allowed : key_list_names)
      if (name.size() > 1 && same_word_any_case(name, allowed)) code = bios_key_for_name(allowed);
    // A code still below 0 means that neither the character nor the name was recognized as a key.
    if (code < 0) {
      error = "bad key '" + shown_text(name) + "' in --keys (" + key_hint(name) + ")";
      return false;
    }
    // Several keys for one pause keep the order in which they were written: "2=a,2=Enter" gives
    // pause 2 both, a first.
    keys[int(n)].push_back(uint16_t(code));
    i = comma + 1;
  }
  return true;
}

// Works in three stages: getopt_long applies the options one by one, the words left over are given
// their meaning, and then combinations that make no sense are refused. ARGV begins with the
// program's name. The first problem ends it with false and the message in ERROR, with O filled
// only in part. The scan uses getopt's global variables, so two calls must not run at the same
// time.
bool parse_options(const std::vector<std::string>& argv, Options& o, std::string& error) {
  // getopt_long wants writable C strings, and permutes them.
  std::vector<std::string> words = argv.empty() ? std::vector<std::string>{"winshow"} : argv;
  std::vector<char*> args;
  // The pointers lead into the strings of WORDS, which must therefore stay unchanged until the
  // operands have been copied out.
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);

  std::vector<option> longs;
  std::string shorts = ":";  // ':' first: a missing argument is reported as ':', not '?'
  for (int i = 0; i < option_count; ++i) {
    const OptionSpec& s = option_table[i];
    // Codes from 256 up cannot be mistaken for a short letter or for '?' and ':', and subtracting
    // 256 gives the row again.
    longs.push_back({s.name, s.argument ? required_argument : no_argument, nullptr, 256 + i});
    // A colon after a letter says that it takes an argument. With the present table the whole
    // string is ":C:qhV".
    if (s.letter) shorts += std::string(1, s.letter) + (s.argument ? ":" : "");
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  opterr = 0;  // the messages are ours
  optind = 0;  // 0: glibc starts a fresh scan
  for (;;) {
    const int c = getopt_long(int(words.size()), args.data(), shorts.c_str(), longs.data(),
                              nullptr);
    if (c == -1) break;
    // After a long option optind is already past its word, so the word before it is the one to
    // report. Inside a group of short letters optind may not have moved yet, but there the message
    // goes by the letter in optopt.
    const std::string arg = args[optind - 1] ? args[optind - 1] : "";
    if (c == '?') {
      error = unknown_option(arg, optopt);
      return false;
    }
    if (c == ':') {
      // optopt holds the table code for a long option and the letter itself for a short one.
      error = "option '" + (optopt >= 256 ? std::string("--") + option_table[optopt - 256].name
                                          : "-" + std::string(1, char(optopt))) +
              "' needs an argument";
      return false;
    }
    // A long option leads to its row by its code, a short one by a search for its letter; from
    // there both are handled alike.
    const OptionSpec* spec = nullptr;
    if (c >= 256) spec = &option_table[c - 256];
    for (const OptionSpec& s : option_table)
      if (s.letter && s.letter == c) spec = &s;
    if (!spec) {
      error = "unknown option '" + shown_text(arg) + "'";
      return false;
    }
    // optarg is null for a switch, and a std::string must not be made from a null pointer.
    if (!spec->apply(o, optarg ? optarg : "", error)) return false;
  }
  // By now getopt_long has moved the words that are no options to the end of ARGS. The order in
  // WORDS is unchanged, so they have to be taken from ARGS.
  for (int i = optind; i < int(words.size()); ++i) o.operands.push_back(args[i]);
  // A check takes any number of show directories: `winshow --check */`.
  if (o.check && o.convert_to.empty()) {
    // The source of -C comes first, then the bare words in their order; with neither, the default
    // directory is checked. Clearing the operands keeps the rule of one show at a time, further
    // down, from refusing them.
    if (o.dir_given) o.check_dirs.push_back(o.dir);
    o.check_dirs.insert(o.check_dirs.end(), o.operands.begin(), o.operands.end());
    if (o.check_dirs.empty()) o.check_dirs.push_back(o.dir);
    o.operands.clear();
  }
  // Only json is caught: "--format text" asks for the default and leaves no trace in O.
  if (o.json && !o.check) {
    error = "--format needs --check";
    return false;
  }
  // A show's directory may be named without -C: `winshow examples/demo`.
  if (o.convert_to.empty() && o.operands.size() == 1 && !o.dir_given) {
    o.dir = o.operands.front();
    o.operands.clear();
  }
  if (o.convert_to.empty() && !o.operands.empty()) {
    // Names the word that is really too many. With -C given that is the first bare word; without
    // it the first could have been the directory, so the second is named.
    error = o.operands.size() == 1 || o.dir_given
                ? "unexpected argument '" + shown_text(o.operands.front()) + "' (the directory is given by -C)"
                : "unexpected argument '" + shown_text(o.operands[1]) + "' (one show directory at a time)";
    return false;
  }
  // An option for an output that is not made would be silently of no use.
  if (o.gif_loop && o.gif.empty()) {
    // An empty file name can only mean that the option was not given, as the functions in the
    // table refuse an empty value. The tests of record and png_dir below rest on the same rule.
    error = "--gif-loop needs --gif";
    return false;
  }
  if (!o.title.empty() && o.record.empty()) {
    error = "--title needs --record";
    return false;
  }
  if (o.max_pause_us && o.record.empty() && o.gif.empty()) {
    error = "--max-pause needs --record or --gif";
    return false;
  }
  // Two files written to one stream would be mixed and neither could be read.
  if (o.record == "-" && o.gif == "-") {
    error = "--record - and --gif - cannot both have standard output";
    return false;
  }
  if (!o.picture_size.plain() && o.gif.empty() && o.png_dir.empty()) {
    error = "--scale and --aspect need --gif or --png";
    return false;
  }
  if (o.hold_last_pause && o.record.empty() && o.gif.empty()) {
    error = "--hold-last-pause needs --record or --gif";
    return false;
  }
  // The steps above leave the operands alone when converting, so FILE is still among them. A lone
  // "-" counts as an operand for getopt_long and so gets here as a file name.
  if (!o.convert_to.empty() && o.operands.size() != 1) {
    error = "--convert-to needs exactly one FILE";
    return false;
  }
  return true;
}
