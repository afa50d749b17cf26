// showdump: prints page-0 dumps (the 4000-byte files of `winshow --dump`) as text, the PC's
// characters as Unicode, one screen row a line; with -a each row is followed by the attribute of
// every cell as two hex digits. A file that cannot be read, or is not 4000 bytes long, ends it
// with one line on standard error and status 1. A reader that stops early (`| head`, `| grep -q`)
// ends it quietly with status 0, as it has all it asked for.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/tables/cp437.h"
#include "host/tables/shown_text.h"

namespace {
constexpr int page_bytes = 4000, row_bytes = 160;

const char usage[] =
    "usage: showdump [-a] FILE.bin...\n"
    "Prints each page-0 dump of winshow --dump as text, one screen row a line.\n"
    "  -a         also the attribute of each cell, as two hex digits after the row\n"
    "  --help     this text\n"
    "  --version  the version\n";

// Ends with MESSAGE on standard error and status 1.
[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "showdump: %s\n", message.c_str());
  std::exit(1);
}

// The bytes of PATH, ending the program if it cannot be read.
std::string read_dump(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) fail(shown_text(path) + ": " + std::strerror(errno));
  std::string data;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && data.size() <= page_bytes)
    data.append(buffer, n);
  const bool failed = std::ferror(f);
  const int error = errno;
  std::fclose(f);
  if (failed) fail(shown_text(path) + ": " + std::strerror(error));
  if (data.size() != page_bytes)
    fail(shown_text(path) + ": " + (data.size() > page_bytes ? "more than 4000" : std::to_string(data.size())) +
         " bytes, not 4000");
  return data;
}
}  // namespace

// Status 1 when standard output could not take the text, 0 when its reader has gone.
int write_failed() { return errno == EPIPE ? 0 : 1; }

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  bool attributes = false;
  std::vector<std::string> paths;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options_done || arg.empty() || arg[0] != '-') paths.push_back(arg);
    else if (arg == "--") options_done = true;
    else if (arg == "-a") attributes = true;
    else if (arg == "--help" || arg == "-h") return std::fputs(usage, stdout) < 0 ? 1 : 0;
    else if (arg == "--version") return std::printf("showdump %s\n", WINSHOW_VERSION) < 0 ? 1 : 0;
    else fail("unknown option " + shown_text(arg) + "\n" + usage);
  }
  if (paths.empty()) fail(std::string("no dump named\n") + usage);
  for (const std::string& path : paths) {
    const std::string data = read_dump(path);
    std::string text = "--- " + shown_text(path) + "\n";
    for (int row = 0; row < 25; ++row) {
      for (int cell = 0; cell < 80; ++cell) {
        const auto code = static_cast<uint8_t>(data[row * row_bytes + 2 * cell]);
        append_utf8(text, code == 0 ? U' ' : cp437_glyph(code).unicode);
      }
      if (attributes) {
        text += "  ";
        for (int cell = 0; cell < 80; ++cell) {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%02x", static_cast<uint8_t>(data[row * row_bytes + 2 * cell + 1]));
          text += hex;
        }
      }
      text += '\n';
    }
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return write_failed();
  }
  return std::fflush(stdout) == 0 ? 0 : write_failed();
}
