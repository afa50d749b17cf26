// Fuzz target: what users type and what they convert — the command line, the show files' code
// page conversions, the escaping of what messages quote, and the terminal's keys.
//
// The first byte chooses what the rest of the input is:
//   0  a command line: the words of argv, separated by NUL bytes, parsed by the command line's
//      own parser. Oracle: a refused line gives a one-line message in which no byte could act on
//      a terminal (every argument quoted in it is escaped); an accepted one gives options that
//      are in range (a display, a pause number, paragraphs, keys that exist).
//   1  a CP437 show file. Oracle: CP437 -> UTF-8 -> CP437 gives back every byte with nothing
//      replaced, whole and in pieces cut where the input says.
//   2  a UTF-8 file. Oracle: converting it in pieces gives exactly what converting it whole
//      gives (bytes, replacements and their lines, the verdict of looking like UTF-8), and every
//      character that has a code comes back the same when the bytes are converted again.
//   3  text for a message. Oracle: shown_text leaves no control byte (C0, DEL, C1 as a byte or in
//      UTF-8) and no stray byte, is valid UTF-8, and changes nothing printable.
//   4  keys from a terminal: function keys, characters, Escape sequences and key names. Oracle:
//      every key is one the PC keyboard has (a code of its own tables), printable characters type
//      themselves, and Alt with a letter or a digit carries no character.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "host/tables/cp437.h"
#include "host/tables/pc_keys.h"
#include "host/tables/shown_text.h"
#include "host/terminal/terminal_keys.h"
#include "oracles.h"

namespace {
[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "cli_fuzz: %s\n", what.c_str());
  std::abort();
}

// Every key word the PC keyboard of this system has.
const std::set<uint16_t>& pc_keyboard() {
  static const std::set<uint16_t> keys = [] {
    std::set<uint16_t> k;
    const auto add = [&](int code) {
      if (code >= 0) k.insert(uint16_t(code));
    };
    static const char* const names[] = {"Esc",  "Enter", "Space",  "Tab",      "Backspace", "Comma",
                                        "Equals", "Up",  "Down",   "Left",     "Right",     "Home",
                                        "End",  "PageUp", "PageDown", "Insert", "Delete"};
    std::vector<std::string> all(std::begin(names), std::end(names));
    for (int f = 1; f <= 12; ++f) all.push_back("F" + std::to_string(f));
    for (const std::string& name : all) {
      add(bios_key_for_name(name));
      for (int m = 0; m < 8; ++m)
        add(bios_key_with_modifiers(name, KeyModifiers{(m & 1) != 0, (m & 2) != 0, (m & 4) != 0}));
    }
    for (int c = 0; c < 256; ++c) {
      add(bios_key_for_char(uint8_t(c)));
      add(bios_alt_key_for_char(uint8_t(c)));
    }
    // Ctrl with a letter: the letter's scan code, the control character.
    for (int c = 'A'; c <= 'Z'; ++c) add((bios_key_for_char(uint8_t(c)) & 0xFF00) | (c & 0x1F));
    // A character the keys do not type (from another character set) comes as the PC's code of it
    // without a scan code, as Alt with the keypad enters it; Ctrl-Break is 0000h; Ctrl-Enter
    // 1C0Ah; Shift-Tab 0F00h.
    for (int c = 1; c < 256; ++c) k.insert(uint16_t(c));
    for (uint16_t code : {0x0000, 0x1C0A, 0x0F00}) k.insert(code);
    k.insert(bios_unknown_key);
    return k;
  }();
  return keys;
}

void check_key(const TerminalKey& key, const std::string& what) {
  if (key.action != KeyAction::key) return;
  if (!pc_keyboard().count(key.code)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", key.code);
    finding(what + " gave the key " + hex + ", which the PC keyboard does not have");
  }
}

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

void command_line(std::string_view input) {
  std::vector<std::string> argv = {"winshow"};
  for (size_t i = 0; i <= input.size() && argv.size() < 24;) {
    const size_t end = std::min(input.find('\0', i), input.size());
    argv.emplace_back(input.substr(i, end - i));
    i = end + 1;
  }
  Options o;
  std::string error;
  if (!parse_options(argv, o, error)) {
    if (error.empty()) finding("a refused command line without a message");
    if (!oracle::terminal_safe(error)) finding("a message that would act on the terminal: " + shown_text(error));
    if (error.find('\n') != std::string::npos) finding("a message of more than one line");
    return;
  }
  if (o.dos_paragraphs > dos_paragraphs_max) finding("--dos-memory out of range");
  for (const auto& [pause, keys] : o.keys) {
    if (pause < 1) finding("--keys for a pause before the first");
    for (uint16_t k : keys)
      if (!pc_keyboard().count(k)) finding("--keys gave a key the PC keyboard does not have");
  }
  if (o.screen.size() != 0 && o.screen.size() != 4000) finding("--screen of the wrong size");
}

// Cuts TEXT into pieces of the lengths the bytes of CUTS say (cycling), handing each to TAKE.
template <typename Take>
void in_pieces(std::span<const uint8_t> text, std::string_view cuts, Take take) {
  size_t at = 0, k = 0;
  while (at < text.size()) {
    const size_t n = std::min(text.size() - at, cuts.empty() ? text.size() : 1 + size_t(uint8_t(cuts[k++ % cuts.size()]) % 8));
    take(text.subspan(at, n));
    at += n;
  }
}

void cp437_round_trip(std::string_view input) {
  const std::vector<uint8_t> bytes(input.begin(), input.end());
  const std::string utf8 = cp437_to_utf8(bytes);
  const std::vector<uint8_t> text(utf8.begin(), utf8.end());
  const Cp437FromUtf8 back = utf8_to_cp437(text);
  if (back.bytes != bytes || !back.replacements.empty()) finding("CP437 -> UTF-8 -> CP437 changed the bytes");
  Utf8ToCp437Stream stream;
  std::vector<uint8_t> out;
  in_pieces(text, input.substr(0, 8), [&](std::span<const uint8_t> p) { stream.take(p, out); });
  stream.end(out);
  if (out != bytes || stream.replacement_count() != 0) finding("the round trip in pieces changed the bytes");
}

void utf8_in_pieces(std::string_view input) {
  const std::vector<uint8_t> text(input.begin(), input.end());
  const Cp437FromUtf8 whole = utf8_to_cp437(text);
  Utf8ToCp437Stream stream;
  Utf8MultibyteSniffer sniffer;
  std::vector<uint8_t> out;
  in_pieces(text, input.substr(0, 8), [&](std::span<const uint8_t> p) {
    stream.take(p, out);
    sniffer.take(p);
  });
  stream.end(out);
  if (out != whole.bytes) finding("UTF-8 in pieces converted otherwise than whole");
  if (stream.replacement_count() != whole.replacements.size()) finding("replacements in pieces differ");
  for (size_t i = 0; i < stream.first_replacements().size(); ++i) {
    const Utf8Replacement& a = stream.first_replacements()[i];
    const Utf8Replacement& b = whole.replacements[i];
    if (a.line != b.line || a.ch != b.ch || a.problem != b.problem) finding("a replacement in pieces differs");
  }
  if (sniffer.multibyte_line() != utf8_multibyte_line(text)) finding("the UTF-8 verdict in pieces differs");
  // The CP437 bytes convert back to the characters they stand for, and those to the same bytes.
  const std::string again = cp437_to_utf8(whole.bytes);
  if (utf8_to_cp437(std::vector<uint8_t>(again.begin(), again.end())).bytes != whole.bytes)
    finding("a converted show does not convert back to itself");
}

void shown(std::string_view input) {
  const std::string out = shown_text(input);
  if (!oracle::terminal_safe(out)) finding("shown_text left a byte that acts on a terminal");
  if (oracle::terminal_safe(input) && out != input) finding("shown_text changed printable text");
  const std::string lines = shown_text(input, true);
  for (const std::string_view line : {std::string_view(lines)}) {
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i)
      if (i == line.size() || line[i] == '\n') {
        if (!oracle::terminal_safe(line.substr(start, i - start))) finding("a line of shown_text acts on a terminal");
        start = i + 1;
      }
  }
}

void keys(Reader in) {
  while (in.more()) {
    const uint8_t op = in.next();
    const uint32_t ch = uint32_t(in.next()) | uint32_t(in.next()) << 8;
    switch (op % 5) {
      case 0: {
        const TerminalKey k = translate_key(op & 8, ch);
        check_key(k, "the key " + std::to_string(ch));
        if (!(op & 8) && ch >= 0x20 && ch < 0x7F && (k.action != KeyAction::key || (k.code & 0xFF) != ch))
          finding("the printable character " + std::string(1, char(ch)) + " did not type itself");
        break;
      }
      case 1: {
        const TerminalKey k = translate_alt_key(op & 8, ch);
        check_key(k, "Alt with the key " + std::to_string(ch));
        if (!(op & 8) && ch < 0x80 && std::isalnum(int(ch)) &&
            (k.action != KeyAction::key || (k.code & 0xFF) != 0))
          finding("Alt with a key of the PC's gave a character code");
        break;
      }
      case 2: {
        std::string body;
        const size_t n = std::min<size_t>(ch % 12, in.size - in.at);
        for (size_t i = 0; i < n; ++i) body += char(in.next());
        const char introducer = (op & 8) ? 'O' : '[';
        check_key(translate_sequence(introducer, body, char(ch >> 8)), "a sequence");
        break;
      }
      case 3: {
        std::string name;
        const size_t n = std::min<size_t>(ch % 12, in.size - in.at);
        for (size_t i = 0; i < n; ++i) name += char(in.next());
        check_key(translate_key_name(name), "the key name " + shown_text(name));
        break;
      }
      case 4:
        check_key(translate_linux_f_key(char(ch)), "a Linux console key");
        break;
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: command_line(rest); break;
    case 1: cp437_round_trip(rest); break;
    case 2: utf8_in_pieces(rest); break;
    case 3: shown(rest); break;
    case 4: keys(Reader{data + 1, size - 1}); break;
  }
  return 0;
}
