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
// One notice as the tests compare it: kind and column come from the Notice itself, the rest from
// notice_context. Entries and columns count from 0, and at is -1 in the cases whose notice points
// at no column. The defaulted comparison reaches into the kind's own fields, so a wrong count
// inside a notice fails just as a wrong place does.
struct Heard {
  NoticeKind kind;
  int entry, at;
  char command, window;
  bool operator==(const Heard&) const = default;
};

// Shared with record, which is handed nothing but the notice; notices_of empties it before each
// run.
std::vector<Heard> heard;
// The context is copied during the call, because it describes the line being run at that moment.
void record(const Notice& n) {
  heard.push_back({n.kind, notice_context.entry, n.at, notice_context.command, notice_context.window});
}

// GoogleTest finds this through argument-dependent lookup when a comparison fails, so it has to
// stay in the namespace of Heard.
void PrintTo(const Heard& h, std::ostream* os) {
  *os << "{\"" << notice_words(Notice{h.kind}, NoticeScene{}) << "\", entry " << h.entry << ", at "
      << h.at << ", '" << h.command << "' '" << h.window << "'}";
}

// Plays SCRIPT in-process (the show of a fresh directory) with the notices taken.
std::vector<Heard> notices_of(const std::string& script, bool write_script = true) {
  const std::string dir = make_temp_dir();
  // With write_script false the directory stays empty and SCRIPT is not used.
  if (write_script) write_file(dir + "/install.win", script);
  TestPcOptions o;
  o.host.drive = open_directory_drive(dir);
  TestPc pc(o);
  // Emptied and connected only once the TestPc stands, so the list holds just what player_main
  // reports.
  heard.clear();
  notice_sink = record;
  player_main();
  // Disconnected so that later runs in this process do not add to the list.
  notice_sink = nullptr;
  return heard;
}

std::string repeat(char c, int n) { return std::string(size_t(n), c); }

// The command and window of notices about the run as a whole: no pause waited, or a byte 0 ended
// it.
constexpr char none = 0;
// Opens slot A as entry 0, so the lines a case adds after it count from entry 1.
const std::string window_a = "OA 0,1,1,10,3,1,14,1,15,0,0\n";

// The script is a std::string, not a C string, because some cases hold a byte 0; expected lists
// the notices in the order they are given.
struct Case {
  const char* name;
  std::string script;
  std::vector<Heard> expected;
};

// Columns are offsets into the entry: in "MA 3 ,4" the blank after the 3 is column 4, where
// reading stops with one number of two. Most scripts hold a "P 5" so that NeverPauses does not
// join the list. Numbers of an open outlast it: "Oa 0,30" is refused for its letter, yet the bare
// "OA" after it fails on row 30. Scripts with a byte 0 give their length, which must match the
// literal (13 is 4 + 1 + 4 + 4). There lines_after counts script lines, not entries: two lines of
// 200 characters count as 2.
const Case cases[] = {
    {"commands that are none", "X\n \n\n OA\nP 5\n",
     {{UnknownCommand{.ch = 'X', .first_after_blanks = 0, .that_one_is_a_command = false}, 0, 0, 'X', '\n'},
      {UnknownCommand{.ch = ' ', .first_after_blanks = 'O', .that_one_is_a_command = true}, 3, 0, ' ', 'O'}}},
    {"numbers cut short", window_a + "MA 3 ,4\nHA\nAAW 1\nP 5\n",
     {{NumbersMissing{.needed = 2, .read = 1, .what = "row,col"}, 1, 4, 'M', 'A'},
      {NumbersMissing{.needed = 1, .read = 0, .what = "row"}, 2, 3, 'H', 'A'},
      {NumbersMissing{.needed = 2, .read = 1, .what = "background,foreground"}, 3, 5, 'A', 'A'}}},
    {"text lines", window_a + "LAC 1\nLAc 1,x\nLBC 1,x\nP 5\nLAL 0,0,x",
     {{CommaMissing{.commas_needed = 1}, 1, 5, 'L', 'A'}, {BadForm{.ch = 'c'}, 2, 2, 'L', 'A'},
      {SlotEmpty{.why = slot_never_opened, .emptied_on_line = 0}, 3, 1, 'L', 'B'},
      {LastCharDropped{.ch = 'x', .line_full = false, .line_goes_on = false}, 5, 8, 'L', 'A'}}},
    {"slots", window_a + "CA\nWA\nOa 0,30\nOA\nLAC 1,x\nP 5\n",
     {{SlotEmpty{.why = slot_closed, .emptied_on_line = 2}, 2, 1, 'W', 'A'},
      {NoSlot{.ch = 'a'}, 3, 1, 'O', 'a'},
      {OpenDoesNotFit{.row = 30, .col = 1, .width = 10, .height = 3, .border = 2}, 4, -1, 'O', 'A'},
      {SlotEmpty{.why = slot_open_refused, .emptied_on_line = 5}, 5, 1, 'L', 'A'}}},
    {"the first open leaves numbers at 0", "OA 0,1,1,10,3\nP 5\n",
     {{OpenNumbersUnset{.read = 5, .first_unset = 5}, 0, 13, 'O', 'A'}}},
    {"the numbers of an open stop early", window_a + "OB 0,12,1,10 ,3\nP 5\n",
     {{OpenNumbersStop{.read = 4}, 1, 12, 'O', 'B'}}},
    {"scene commands", "S9\nB #\nB #,1\nP\nP 5\n",
     {{BadStyle{.ch = '9'}, 0, 1, 'S', '9'}, {BackdropNoComma{.ch = '\n'}, 1, 3, 'B', ' '},
      {NumbersMissing{.needed = 2, .read = 1, .what = "background,foreground"}, 2, 5, 'B', ' '},
      {PauseNoCount{}, 3, 2, 'P', '\n'}}},
    {"the installer", "*\nP 5\n", {{InstallerMissing{}, 0, -1, '*', '\n'}}},
    {"a cut line runs on", repeat('x', 79) + "P 5\n",
     {{UnknownCommand{.ch = 'x', .first_after_blanks = 0, .that_one_is_a_command = false}, 0, 0, 'X', 'x'},
      {LineCut{.is_command = true}, 1, 0, 'P', ' '}}},
    {"a text line of 79 characters goes on as a line of its own",
     window_a + "LAL 0,0," + repeat('y', 70) + "z\nP 5\n",
     {{LastCharDropped{.ch = 'z', .line_full = true, .line_goes_on = false}, 1, 78, 'L', 'A'},
      {TextCut{.width = 10, .col = 0}, 1, -1, 'L', 'A'}}},
    {"a text line cut after 79 characters", window_a + "LAL 0,0," + repeat('y', 70) + "zw\nP 5\n",
     {{LastCharDropped{.ch = 'z', .line_full = true, .line_goes_on = true}, 1, 78, 'L', 'A'},
      {TextCut{.width = 10, .col = 0}, 1, -1, 'L', 'A'},
      {LineCut{.is_command = true}, 2, 0, 'W', '\n'}, {NoSlot{.ch = '\n'}, 2, 1, 'W', '\n'}}},
    {"no pause waits", "P 0\nP 1\n\n \n", {{NeverPauses{.pauses_begun = 2}, 1, -1, none, none}}},  // at the last command
    {"a byte 0 ends the run", std::string("P 5\n\0P 5\nP 5\n", 13),
     {{ScriptEndsEarly{.lines_after = 1, .rest_of_line = false}, 1, 0, none, none}}},
    {"a byte 0 ends the run before lines longer than 79 characters",
     std::string("P 5\n\0\n", 6) + repeat('a', 200) + "\n" + repeat('b', 200) + "\n",
     {{ScriptEndsEarly{.lines_after = 2, .rest_of_line = false}, 1, 0, none, none}}},
    {"a byte 0 ends the run in a line longer than 79 characters",
     std::string("P 5\n\0", 5) + repeat('x', 150) + "\n" + repeat('y', 200) + "\nP 5\n",
     {{ScriptEndsEarly{.lines_after = 2, .rest_of_line = true}, 1, 0, none, none}}},
    {"a byte 0 ends the run with the rest of its line alone after it",
     std::string("P 5\n\0", 5) + repeat('x', 100) + "\n",
     {{ScriptEndsEarly{.lines_after = 0, .rest_of_line = true}, 1, 0, none, none}}},
};

class PlayerNotices : public ::testing::TestWithParam<Case> {};
}  // namespace

// Whole lists are compared, so an extra, repeated or misplaced notice fails the case too.
TEST_P(PlayerNotices, EachRuleThatDoesNothingSaysSoOnceWithItsPlace) {
  EXPECT_EQ(notices_of(GetParam().script), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, PlayerNotices, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           // GoogleTest takes only letters, digits and underscores here, so "the
                           // installer" becomes "the_installer". Case names must still differ
                           // after this change, as test names have to be unique.
                           std::string n = p.param.name;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(PlayerNoticesOfReading, AMissingScriptAndLinesPastTheThousandth) {
  const std::vector<Heard> missing = notices_of("", false);
  // Stops the test here if the list is empty, since missing[0] is read next.
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ScriptMissing>(missing[0].kind));

  std::string script;
  // Each line is 4 bytes, so the two lines beyond the 1000 held leave 8 bytes unread.
  for (int i = 0; i < 1002; ++i) script += "P 5\n";
  const std::vector<Heard> long_one = notices_of(script);
  ASSERT_EQ(long_one.size(), 1u);
  // The outer parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(long_one[0].kind,
            (NoticeKind{LinesNotRead{.lines_left = 2, .lines_held = 1000, .lines_read = 1000, .bytes_left = 8}}))
      << "lines 1001 and 1002";
}

TEST(ScriptPlaces, EntriesMapToEditorLinesAndColumns) {
  notice_sink = [](const Notice&) {};  // places are kept only while notices are taken
  const std::string x79 = repeat('x', 79);
  // Five editor lines become seven entries: "P 1", "AB 2", 79 x, "P 3", 79 x, a lone line feed,
  // and the last line, which has no line feed.
  const std::string text = "P 1\r\nA\rB 2\n" + x79 + "P 3\n" + x79 + "\nLAL 1,2,3";
  read_script(std::vector<uint8_t>(text.begin(), text.end()), false);
  // The places stay available after the sink is gone; it is needed only while the script is read.
  notice_sink = nullptr;
  // Entry and offset count from 0, line and column from 1.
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
    // Entry 3 starts after the 79 characters of entry 2, so its offset 2 is column 79 + 2 + 1 = 82
    // of the same line.
    const EditorPlace at = script_place(p.entry, p.offset);
    EXPECT_EQ(at.line, p.line) << "entry " << p.entry << " offset " << p.offset;
    EXPECT_EQ(at.column, p.column) << "entry " << p.entry << " offset " << p.offset;
  }
  EXPECT_FALSE(entry_continues_a_line(0));
  EXPECT_FALSE(entry_continues_a_line(2));
  // Entries 3 and 5 begin at column 80 of a line already started; entry 6 follows a line feed and
  // so begins a new one.
  EXPECT_TRUE(entry_continues_a_line(3));
  EXPECT_TRUE(entry_continues_a_line(5));
  EXPECT_FALSE(entry_continues_a_line(6));
  // What read_script stored outlasts this test unless it is cleared.
  line_table_reset();
}
