// The notes after the show, kept in the order they came, each once.
#include "host/system/notes.h"

#include <cstdio>
#include <vector>

#include "host/tables/shown_text.h"

namespace {
// Made at its first use: a global with a destructor would be constructed at every start, from
// the pages of code that only a show with notes needs.
std::vector<std::string>& notes_kept() {
  static std::vector<std::string> kept;
  return kept;
}
}  // namespace

void note_after_show(const std::string& message) {
  std::vector<std::string>& notes = notes_kept();
  for (const std::string& n : notes)
    if (n == message) return;
  notes.push_back(message);
}

void print_notes_after_show() {
  std::vector<std::string>& notes = notes_kept();
  // A note quotes file names: their control bytes are shown escaped, never sent as they are.
  for (const std::string& n : notes) std::fprintf(stderr, "winshow: %s\n", shown_text(n).c_str());
  std::fflush(stderr);
  notes.clear();
}

void notes_reset() { notes_kept().clear(); }
