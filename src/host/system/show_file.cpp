// Serving the show file in its encoding. Whether a show looks like UTF-8, and a UTF-8 show to
// convert, are judged on its first bytes only, enough for every line the line table can hold,
// so memory stays bounded for a file of any size; what went wrong goes to the notes after the
// show.
#include "host/system/show_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "host/system/notes.h"

namespace {
// The mask keeps the low byte only, so the text has two digits whatever the value: 10 gives "0Ah".
std::string hex_byte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value & 0xFF);
  return text;
}

// Four digits are a minimum, not a limit: 0x41 gives "U+0041", 0x1F600 gives "U+1F600".
std::string code_point(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", unsigned(ch));
  return text;
}

// What a show cannot hold of the structure code CODE.
const char* structure_role(int code) {
  // Codes other than 0x0A and 0x0D fall through to the end-of-file text, so a further structure
  // code needs its own line here.
  if (code == 0x0A) return "the line feed, which ends a line";
  if (code == 0x0D) return "the carriage return, which a show's reading drops";
  return "the end-of-file mark, where a show's reading stops";
}
}  // namespace

std::vector<std::string> replacement_messages(const std::string& path,
                                              const std::vector<Utf8Replacement>& replacements) {
  // Twelve replacements give ten lines of their own and then one saying "2 more".
  constexpr size_t shown = 10;
  std::vector<std::string> lines;
  for (size_t i = 0; i < replacements.size() && i < shown; ++i) {
    const Utf8Replacement& r = replacements[i];
    std::string what;
    switch (r.problem) {
      case Utf8Problem::no_cp437_form: what = code_point(r.ch) + " has no CP437 form"; break;
      case Utf8Problem::structure_code:
        what = code_point(r.ch) + " is CP437 code " + hex_byte(unsigned(cp437_code_for(r.ch))) +
               ", " + structure_role(cp437_code_for(r.ch));
        break;
      // For this problem r.ch carries the raw byte, not a character, so it is printed as a byte.
      case Utf8Problem::not_utf8: what = "byte " + hex_byte(unsigned(r.ch)) + " is not UTF-8"; break;
    }
    lines.push_back(path + ":" + std::to_string(r.line) + ": " + what + "; shown as '?'");
  }
  if (replacements.size() > shown)
    lines.push_back(path + ": " + std::to_string(replacements.size() - shown) +
                    " more characters shown as '?'");
  // Looks through all the replacements, not just those listed above, so a stray byte after the
  // tenth still brings the hint, once.
  for (const Utf8Replacement& r : replacements)
    if (r.problem == Utf8Problem::not_utf8) {
      lines.push_back(path + " is not all UTF-8: a show of CP437 bytes plays without " +
                      "--encoding utf-8");
      break;
    }
  return lines;
}

std::string looks_like_utf8_message(const std::string& path, std::span<const uint8_t> bytes) {
  const int line = utf8_multibyte_line(bytes);
  if (line == 0) return {};
  return path + " looks like UTF-8 text (line " + std::to_string(line) +
         "); it plays as the PC's CP437 bytes: use --encoding utf-8 to convert it as it is read";
}

HostFile serve_drive_file(const Drive& drive, const std::string& name, ShowEncoding encoding) {
  HostFile f;
  // The taker always asks for more, so the file gathers whole in f.bytes.
  const HostRead r = serve_drive_file_pieces(drive, name, encoding, [&](std::span<const uint8_t> piece) {
    f.bytes.insert(f.bytes.end(), piece.begin(), piece.end());
    return true;
  });
  f.found = r.found;
  f.read_error = r.read_error;
  return f;
}

// With cp437 each piece goes to TAKE as it is read, and a copy of the file's start is kept for the
// UTF-8 check. With utf8 nothing reaches TAKE until reading has ended, then the converted text
// goes in one call.
HostRead serve_drive_file_pieces(const Drive& drive, const std::string& name,
                                 ShowEncoding encoding, const FilePieces& take) {
  const std::optional<DriveEntry> entry = drive.stat(name);
  if (!entry) {
    note_after_show("no " + name + " in " + drive.where() + " (any case of the name was looked for)");
    return {};
  }
  const std::string path = drive.file_where(name);
  std::string why;
  std::unique_ptr<DriveFile> file = drive.open(name, &why);
  if (!file) {
    note_after_show("cannot read " + path + ": " + why);
    return {};
  }
  constexpr size_t kept_max = size_t(8) << 20;
  std::vector<uint8_t> kept;
  size_t handed = 0;
  HostRead r{true, false, entry->size};
  r.read_error = !read_pieces(*file, [&](std::span<const uint8_t> piece) {
    // Only what still fits is copied: with 100 bytes of room left, a 4096-byte piece adds 100. The
    // outer test skips the copy once the room is used up.
    if (kept.size() < kept_max)
      kept.insert(kept.end(), piece.begin(), piece.begin() + std::min(piece.size(), kept_max - kept.size()));
    // Returning false ends the reading once the limit is reached, as later bytes would not be
    // converted.
    if (encoding == ShowEncoding::utf8) return kept.size() < kept_max;
    // Counted before TAKE answers, so a piece at which TAKE stops is included.
    handed += piece.size();
    return take(piece);
  });
  if (encoding == ShowEncoding::cp437) {
    if (r.read_error)
      note_after_show("reading " + path + " failed after " + std::to_string(handed) +
                      " bytes; the show played what was read");
    const std::string looks = looks_like_utf8_message(path, kept);
    if (!looks.empty()) note_after_show(looks);
    return r;
  }
  if (r.read_error)
    note_after_show("reading " + path + " failed after " + std::to_string(kept.size()) +
                    " bytes; the show played what was read");
  if (kept.size() >= kept_max)
    note_after_show("only the first " + std::to_string(kept_max >> 20) + " MiB of " + path +
                    " were read as UTF-8");
  // Converting after the pieces are joined keeps a character whole when its bytes straddle two of
  // them. After a read error, what was kept is still converted.
  Cp437FromUtf8 converted = utf8_to_cp437(kept);
  for (const std::string& line : replacement_messages(path, converted.replacements))
    note_after_show(line);
  // The file the PC reads is the converted text.
  r.size = converted.bytes.size();
  // The answer is ignored because no further piece follows.
  take(converted.bytes);
  return r;
}
