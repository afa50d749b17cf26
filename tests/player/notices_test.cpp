// What the player says it did not do, and where: each script rule by which a line does nothing
// is one notice, given with the line table entry being run, its command, its window letter and
// the column the rule looked at; and the reading keeps the editor place of every entry, carriage
// returns and cut lines included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/player.h"
#include "player/script.h"
#include "screen/notice.h"
#include "support/run_winshow.h"
#include "support/test_pc.h"

namespace {
struct Heard {
  NoticeKind kind;
  int entry, at;
  char command, window;
  int v0, v1;
  bool operator==(const Heard&) const = default;
};

std::vector<Heard> heard;
void record(const Notice& n) {
  heard.push_back({n.kind, notice_context.entry, n.at, notice_context.command, notice_context.window, n.v[0], n.v[1]});
}

void PrintTo(const Heard& h, std::ostream* os) {
  *os << "{kind " << int(h.kind) << ", entry " << h.entry << ", at " << h.at << ", '" << h.command << "' '"
      << h.window << "', " << h.v0 << ", " << h.v1 << "}";
}

// Plays SCRIPT in-process (the show of a fresh directory) with the notices taken.
std::vector<Heard> notices_of(const std::string& script, bool write_script = true) {
  const std::string dir = make_temp_dir();
  if (write_script) write_file(dir + "/install.win", script);
  TestPcOptions o;
  o.host.drive = open_directory_drive(dir);
  TestPc pc(o);
  heard.clear();
  notice_sink = record;
  player_main();
  notice_sink = nullptr;
  return heard;
}

std::string repeat(char c, int n) { return std::string(size_t(n), c); }

using K = NoticeKind;
constexpr char none = 0;
const std::string window_a = "OA 0,1,1,10,3,1,14,1,15,0,0\n";

struct Case {
  const char* name;
  std::string script;
  std::vector<Heard> expected;
};

const Case cases[] = {
    {"commands that are none", "X\n \n\n OA\nP 5\n",
     {{K::unknown_command, 0, 0, 'X', '\n', 'X', 0}, {K::unknown_command, 3, 0, ' ', 'O', ' ', 'O'}}},
    {"numbers cut short", window_a + "MA 3 ,4\nHA\nAAW 1\nP 5\n",
     {{K::numbers_missing, 1, 4, 'M', 'A', 2, 1}, {K::numbers_missing, 2, 3, 'H', 'A', 1, 0},
      {K::numbers_missing, 3, 5, 'A', 'A', 2, 1}}},
    {"text lines", window_a + "LAC 1\nLAc 1,x\nLBC 1,x\nP 5\nLAL 0,0,x",
     {{K::comma_missing, 1, 5, 'L', 'A', 1, 0}, {K::bad_form, 2, 2, 'L', 'A', 'c', 0},
      {K::slot_empty, 3, 1, 'L', 'B', slot_never_opened, -1}, {K::last_char_dropped, 5, 8, 'L', 'A', 'x', 0}}},
    {"slots", window_a + "CA\nWA\nOa 0,30\nOA\nLAC 1,x\nP 5\n",
     {{K::slot_empty, 2, 1, 'W', 'A', slot_closed, 1}, {K::no_slot, 3, 1, 'O', 'a', 'a', 0},
      {K::open_does_not_fit, 4, -1, 'O', 'A', 30, 1}, {K::slot_empty, 5, 1, 'L', 'A', slot_open_refused, 4}}},
    {"the first open leaves numbers at 0", "OA 0,1,1,10,3\nP 5\n", {{K::open_numbers_unset, 0, 13, 'O', 'A', 5, 5}}},
    {"the numbers of an open stop early", window_a + "OB 0,12,1,10 ,3\nP 5\n",
     {{K::open_numbers_stop, 1, 12, 'O', 'B', 4, 0}}},
    {"scene commands", "S9\nB #\nB #,1\nP\nP 5\n",
     {{K::bad_style, 0, 1, 'S', '9', '9', 0}, {K::backdrop_no_comma, 1, 3, 'B', ' ', '\n', 0},
      {K::numbers_missing, 2, 5, 'B', ' ', 2, 1}, {K::pause_no_count, 3, 2, 'P', '\n', 0, 0}}},
    {"the installer", "*\nP 5\n", {{K::installer_missing, 0, -1, '*', '\n', 0, 0}}},
    {"a cut line runs on", repeat('x', 79) + "P 5\n",
     {{K::unknown_command, 0, 0, 'X', 'x', 'x', 0}, {K::line_cut, 1, 0, 'P', ' ', 1, 0}}},
    {"no pause waits", "P 0\nP 1\n\n \n", {{K::never_pauses, 1, -1, none, none, 2, 0}}},  // at the last command
    {"a byte 0 ends the run", std::string("P 5\n\0P 5\nP 5\n", 13), {{K::script_ends_early, 1, 0, none, none, 1, 0}}},
};

class PlayerNotices : public ::testing::TestWithParam<Case> {};
}  // namespace

TEST_P(PlayerNotices, EachRuleThatDoesNothingSaysSoOnceWithItsPlace) {
  EXPECT_EQ(notices_of(GetParam().script), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, PlayerNotices, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           std::string n = p.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(PlayerNoticesOfReading, AMissingScriptAndLinesPastTheThousandth) {
  const std::vector<Heard> missing = notices_of("", false);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].kind, K::script_missing);

  std::string script;
  for (int i = 0; i < 1002; ++i) script += "P 5\n";
  const std::vector<Heard> long_one = notices_of(script);
  ASSERT_EQ(long_one.size(), 1u);
  EXPECT_EQ(long_one[0].kind, K::lines_not_read);
  EXPECT_EQ(long_one[0].v0, 2);  // lines 1001 and 1002
}

TEST(ScriptPlaces, EntriesMapToEditorLinesAndColumns) {
  notice_sink = [](const Notice&) {};  // places are kept only while notices are taken
  const std::string x79 = repeat('x', 79);
  const std::string text = "P 1\r\nA\rB 2\n" + x79 + "P 3\n" + x79 + "\nLAL 1,2,3";
  read_script(std::vector<uint8_t>(text.begin(), text.end()), false);
  notice_sink = nullptr;
  struct Place {
    int entry, offset, line, column;
  } places[] = {
      {0, 0, 1, 1}, {0, 3, 1, 5},  // the line feed, after the carriage return
      {1, 0, 2, 1}, {1, 1, 2, 3},  // "AB 2": the carriage return between A and B takes a column
      {2, 0, 3, 1}, {2, 78, 3, 79},
      {3, 0, 3, 80}, {3, 2, 3, 82},  // the rest of a cut line
      {4, 78, 4, 79}, {5, 0, 4, 80},  // a line feed after 79 characters is an entry of its own
      {6, 8, 5, 9}, {6, 9, 5, 10},    // past the end of the last line
  };
  for (const Place& p : places) {
    const EditorPlace at = script_place(p.entry, p.offset);
    EXPECT_EQ(at.line, p.line) << "entry " << p.entry << " offset " << p.offset;
    EXPECT_EQ(at.column, p.column) << "entry " << p.entry << " offset " << p.offset;
  }
  EXPECT_FALSE(entry_continues_a_line(0));
  EXPECT_FALSE(entry_continues_a_line(2));
  EXPECT_TRUE(entry_continues_a_line(3));
  EXPECT_TRUE(entry_continues_a_line(5));
  EXPECT_FALSE(entry_continues_a_line(6));
  line_table_reset();
}
