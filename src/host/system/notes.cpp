// The notes after the show, kept in the order they came, each once.
#include "host/system/notes.h"

#include <cstdio>
#include <vector>

namespace {
std::vector<std::string> notes;
}  // namespace

void note_after_show(const std::string& message) {
  for (const std::string& n : notes)
    if (n == message) return;
  notes.push_back(message);
}

void print_notes_after_show() {
  for (const std::string& n : notes) std::fprintf(stderr, "winshow: %s\n", n.c_str());
  std::fflush(stderr);
  notes.clear();
}

void notes_reset() { notes.clear(); }
