// Whatever a script holds, the player ends in one of its defined ways: the end of the show or
// the bad-handle report — never a crash, a sanitizer report or a write outside emulated memory
// (the sanitizer build turns any such fault into a failed run here).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <cstdlib>

#include "support/run_winshow.h"

namespace {
// A random script line: mostly well-formed commands with numbers near and beyond the screen's
// limits, some garbage, some long lines and odd bytes.
std::string random_line(std::mt19937& rng) {
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  auto number = [&]() {
    static const int interesting[] = {0, 1, 2, 3, 5, 10, 23, 24, 25, 26, 78, 79, 80, 81, -1, -2,
                                      500, 800, 1000, 4, 7, 32767, -32768, 65535, 99999};
    return pick(3) == 0 ? std::to_string(interesting[pick(25)]) : std::to_string(pick(30));
  };
  auto numbers = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += ',';
      s += number();
    }
    return s;
  };
  const char letter = pick(8) == 0 ? char('a' + pick(26)) : char('A' + pick(4));
  const std::string w(1, letter);
  switch (pick(16)) {
    case 0: case 1: {
      static const char* kinds[] = {"1000", "800", "500", "0", "1", "4"};
      std::string line = "O" + w + " ";
      line += kinds[pick(6)];
      line += ",";
      line += numbers(pick(11));
      return line;
    }
    case 2: return "C" + w;
    case 3: return "W" + w;
    case 4: return std::string("B") + char(pick(256)) + "," + numbers(2);
    case 5: return std::string{'S', char('0' + pick(10))};
    case 6: return "L" + w + (pick(2) ? "C " + numbers(1) : "L " + numbers(2)) + ",text, with commas";
    case 7: return "T" + w + char('0' + pick(8)) + " " + std::string(size_t(pick(90)), 'x');
    case 8: return "A" + w + (pick(2) ? "B " : "W ") + numbers(2);
    case 9: return "H" + w + " " + numbers(1);
    case 10: return "V" + w + " " + numbers(1);
    case 11: case 12: return "M" + w + " " + numbers(2);
    case 13: return "P " + std::to_string(pick(2) - 1);
    case 14: {
      std::string s;
      for (int i = pick(120); i > 0; --i) s += char(pick(256));
      return s;
    }
    default: return "L" + w + "L " + numbers(2) + "," + std::string(size_t(pick(100)), 'y');
  }
}

// The line number in NOTE, the note of a bad handle on standard error ("...install.win:12: ..."),
// or 0.
int note_line(const std::string& note) {
  const size_t at = note.find("install.win:");
  return at == std::string::npos ? 0 : std::atoi(note.c_str() + at + 12);
}

// Line LINE of SCRIPT when it is plain (printable ASCII, at most 78 characters), which the note
// of a bad handle shows as it is; nullopt otherwise.
std::optional<std::string> plain_line(const std::string& script, int line) {
  std::istringstream in(script);
  std::string text;
  for (int i = 0; i < line && std::getline(in, text); ++i) {
  }
  const bool plain = line > 0 && text.size() <= 78 &&
                     std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (!plain) return std::nullopt;
  return text;
}

// The random script of SEED: 40 random lines.
std::string random_script(unsigned seed) {
  std::mt19937 rng(seed);
  std::string script;
  for (int i = 0; i < 40; ++i) script += random_line(rng) + "\n";
  return script;
}
}  // namespace

// The seeds 1 to 120 are run in blocks of ten, each block a test of its own, so that the blocks
// run side by side.
constexpr unsigned seeds_per_block = 10;
constexpr unsigned seed_blocks = 12;

class Robustness : public ::testing::TestWithParam<unsigned> {};

TEST_P(Robustness, RandomScriptsEndInADefinedWay) {
  const unsigned first = GetParam() * seeds_per_block + 1;
  for (unsigned seed = first; seed < first + seeds_per_block; ++seed) {
    const std::string script = random_script(seed);
    std::string dir = make_temp_dir();
    write_file(dir + "/install.win", script);
    // An installer that does nothing, for the odd line that begins with "*".
    write_file(dir + "/install.exe", "#!/bin/sh\nexit 0\n");
    chmod((dir + "/install.exe").c_str(), 0755);
    const char* displays[] = {"ega", "cga", "mono", "bw"};
    std::vector<std::string> args = {"--headless", "-C", dir, "--display", displays[seed % 4]};
    if (seed % 5 == 0) args.insert(args.end(), {"--dos-memory", std::to_string(200 + seed * 3)});
    RunResult r = run_winshow(args);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", script:\n" + script);
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err;
    if (r.status == 1) {
      EXPECT_NE(r.out.find(" called with a bad handle!!\n"), std::string::npos);
      // Standard error names the line that ended the show, and nothing else.
      const int line = note_line(r.err);
      EXPECT_GT(line, 0) << r.err;
      if (const std::optional<std::string> text = plain_line(script, line)) {
        EXPECT_EQ(r.err, bad_handle_note(dir, line, *text));
      } else {
        // Bytes the message escapes: its form alone.
        const std::string note = bad_handle_note(dir, line, "TEXT");
        const size_t text_at = note.find("TEXT");
        EXPECT_EQ(r.err.substr(0, text_at), note.substr(0, text_at)) << r.err;
        EXPECT_TRUE(r.err.size() > note.size() - 4 &&
                    r.err.compare(r.err.size() - (note.size() - text_at - 4), std::string::npos, note, text_at + 4) == 0)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      }
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "");
    }
  }
}

// The same scripts checked: every check ends with its summary, every line before it is one
// diagnostic in the compiler form, an error exactly when the show ends on a bad handle, and
// the status says whether anything was found.
TEST_P(Robustness, RandomScriptsCheckInADefinedWay) {
  const unsigned first = GetParam() * seeds_per_block + 1;
  const std::regex diagnostic(R"((.*/)?install\.win:[0-9]+:[0-9]+: (warning|error): [^\n]+)");
  const std::regex summary(R"((.*/)?install\.win: (no problems found|[0-9]+ warnings?(, [0-9]+ errors?)?|[0-9]+ errors?))");
  for (unsigned seed = first; seed < first + seeds_per_block; ++seed) {
    const std::string script = random_script(seed);
    std::string dir = make_temp_dir();
    write_file(dir + "/install.win", script);
    std::vector<std::string> play = {"--headless", "-C", dir};
    std::vector<std::string> check = {"--check", "-C", dir};
    if (seed % 5 == 0) {
      for (auto* args : {&play, &check}) args->insert(args->end(), {"--dos-memory", std::to_string(200 + seed * 3)});
    }
    const RunResult played = run_winshow(play);
    const RunResult r = run_winshow(check);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", script:\n" + script + "\ncheck:\n" + r.out);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), summary)) << lines.back();
    int errors = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      EXPECT_TRUE(std::regex_match(lines[i], diagnostic)) << lines[i];
      errors += lines[i].find(": error: ") != std::string::npos;
    }
    EXPECT_EQ(errors > 0, played.status == 1);
    EXPECT_LE(errors, 1);
    // Playing names the line of the check's error.
    for (const std::string& line : lines) {
      if (line.find(": error: ") == std::string::npos) continue;
      EXPECT_EQ(line.substr(0, line.find(':', dir.size() + 13)), dir + "/install.win:" + std::to_string(note_line(played.err)))
          << played.err;
    }
    EXPECT_EQ(r.status, lines.size() > 1 ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(SeedBlocks, Robustness, ::testing::Range(0u, seed_blocks),
                         [](const ::testing::TestParamInfo<unsigned>& block) {
                           const unsigned first = block.param * seeds_per_block + 1;
                           return "seeds_" + std::to_string(first) + "_to_" +
                                  std::to_string(first + seeds_per_block - 1);
                         });
