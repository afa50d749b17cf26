// winshow --check from the outside: small shows, one per finding, each with every diagnostic it
// must give (line, column, severity, text), its summary and its exit status; the demo and the
// golden shows with the findings they are known to have; and what a check must not do (start
// the installer, write a screen, print on standard error).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/check.h"
#include "screen/notice.h"
#include "support/run_winshow.h"

namespace {
// OUT with the directory DIR taken out of the paths it names ("DIR/install.win:3:1: ..." is
// "install.win:3:1: ..."), so that the expected diagnostics hold for any scratch directory.
std::string without_dir(std::string out, const std::string& dir) {
  // The slash belongs to the prefix, so "/tmp/a" is taken out of "/tmp/a/install.win" as a whole
  // path step and a longer name such as "/tmp/ab/install.win" stays as it is. DIR must therefore
  // come without a slash at its end.
  const std::string prefix = dir + "/";
  // The search resumes at the place of the erasure and not after it, because the text behind the
  // prefix has moved up to that very index. The erase shortens the string on each turn, so the
  // loop ends.
  for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at)) out.erase(at, prefix.size());
  return out;
}

// Builds scripts that sit exactly on a limit, where a literal could not be counted by eye: 1000
// times "P 5\n" is 1000 lines and 4000 bytes. A count of 0 or less gives the empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One row of the table below: what to put into a directory, how to call the check, and what must
// come back. The numbers in the expected texts follow from the script. In the "move" case a 20 by
// 5 window with its frame is 22 by 7 cells, so on 80 by 25 cells the last row that fits is 18 and
// the last column 58. A shadow takes one row and two columns more, which leaves 17 and 56.
struct CheckCase {
  // Serves as the test's name too, so it must be unique in the table and consist of letters,
  // digits and underscores. It points at a string literal, which outlives the copies that
  // GoogleTest makes of the row.
  const char* name;
  // A string object and not a char pointer, since some scripts hold a byte 0. Those rows give the
  // length to the constructor, which would otherwise stop at the first zero: "byte_0" counts 27
  // bytes, its two zeros included. Change such a script and its length must change with it. Where
  // a digit follows a \x escape the literal is split in two, because the escape would take the
  // digit in as one more hex digit.
  std::string script;
  // Put behind the check's own arguments. "no_dos_memory" uses it to pass "--dos-memory 250",
  // which makes moves and restacks run out of memory.
  std::vector<std::string> args;  // further options of the check
  // An empty string writes no install.exe at all, which is what "installer_missing" relies on.
  std::string installer;          // "exec": an install.exe that leaves a mark; "plain": one not
                                  // executable; "mz", "com": DOS programs, executable all the same
  std::string expected;           // standard output: the diagnostics and the summary
  // 0 when the check finds nothing and 1 when it reports something, be it a warning or an error.
  // Status 2, for a bad command line or a script that cannot be read, does not occur in this table
  // and is tested further down.
  int status;
};

// GoogleTest finds this overload through the namespace of CheckCase, so it must stay in the same
// one. Without it a failing case would be printed as a dump of the object's bytes instead of its
// name.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Writes the show of C into a fresh directory and checks it.
RunResult check_show(const CheckCase& c, std::string* dir_out = nullptr) {
  // A new directory for each call keeps the cases apart: an install.exe or a "ran" mark left by
  // one case cannot change the findings of another.
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", c.script);
  // Both DOS forms are told by their first bytes. The MZ header holds zero bytes, hence its
  // explicit length of 6; the COM image has four bytes and no zero among them, so the plain
  // constructor takes it whole.
  if (c.installer == "mz" || c.installer == "com") {
    // An EXE with its header, and a COM image, which DOS runs by what it holds, whatever its name.
    write_file(dir + "/install.exe", c.installer == "mz" ? std::string("MZ\x90\x00\x03\x00", 6)
                                                         : std::string("\xB4\x09\xCD\x21"));
    // The file gets its execute permission although it is a DOS program. Were it missing, the
    // check could answer that install.exe is not an executable file, and the expected finding
    // about the DOS program would not be put to the test.
    chmod((dir + "/install.exe").c_str(), 0755);
  } else if (!c.installer.empty()) {
    // The script finds its own directory through $0, so the mark "ran" lands beside install.exe
    // whatever the working directory is. The test looks for that mark to learn whether the
    // installer was started.
    write_file(dir + "/install.exe", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    // "exec" and "plain" have the same content and differ in the mode alone, so a difference in
    // the findings can come from nothing but the execute bits. chmod sets the mode outright, where
    // a mode given at creation would be reduced by the umask.
    chmod((dir + "/install.exe").c_str(), c.installer == "exec" ? 0755 : 0644);
  }
  // The directory goes in through -C here; later tests name it as a plain argument, so both ways
  // of calling the check are covered.
  std::vector<std::string> args = {"--check", "-C", dir};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // Handed out for callers that look into the directory after the run; with a null pointer the
  // path is dropped.
  if (dir_out) *dir_out = dir;
  RunResult r = run_winshow(args);
  // Standard output alone is shortened. Standard error keeps its full paths, which does no harm
  // here because the cases expect it to be empty.
  r.out = without_dir(r.out, dir);
  return r;
}

// One show per finding. Most hold a "P 5", so that they do not also flash by.
const CheckCase cases[] = {
    {"clean", std::string("B \xB1,1,7\nS1\nOA 0,2,2,20,5,1,14,1,15,0,0\nOB 500,10,10,30,6,7,0,7,1,2,10\nLAC 0,Centred\nLAL 1,1,At 1,1\nTA3 Title\nTA4 x\nAAW 4,15\nAAB 4,14\nWA\nHA 3\nVA 5\nMB 12,12\nCB\n*\nP 3\n"), {}, "exec",
     "install.win: no problems found\n",
     0},
    {"unknown_command", std::string("P 5\nX marks\n#comment\n\n  \n"), {}, "",
     "install.win:2:1: warning: \"X\" is not a command: the line does nothing\n"
     "install.win:3:1: warning: \"#\" is not a command: the line does nothing\n"
     "install.win: 2 warnings\n",
     1},
    {"blank_before_command", std::string("P 5\n OA 0,2,2,20,5,1,14,1,15,0,0\n"), {}, "",
     "install.win:2:1: warning: the line begins with a blank, so \"O\" is not read as a command (the command letter stands in column 1): the line does nothing\n"
     "install.win: 1 warning\n",
     1},
    {"numbers_missing", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nMA 3 ,4\nHA\nVA x\nAAW 1\nLAC\nLAL 1\nB #,1\n"), {}, "",
     "install.win:3:5: warning: \"M\" needs 2 numbers (row,col) and finds 1 (a blank before a comma ends the list): the \"M\" line does nothing\n"
     "install.win:4:3: warning: \"H\" needs a number (row) and finds none: the \"H\" line does nothing\n"
     "install.win:5:4: warning: \"V\" needs a number (column) and finds none: the \"V\" line does nothing\n"
     "install.win:6:6: warning: \"A\" needs 2 numbers (background,foreground) and finds 1: the \"A\" line does nothing\n"
     "install.win:7:4: warning: \"L\" needs a number (row) and finds none: the \"L\" line does nothing\n"
     "install.win:8:6: warning: \"L\" needs 2 numbers (row,col) and finds 1: the \"L\" line does nothing\n"
     "install.win:9:6: warning: \"B\" needs 2 numbers (background,foreground) and finds 1: the \"B\" line does nothing\n"
     "install.win: 7 warnings\n",
     1},
    {"comma_missing", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nLAC 1\nLAL 1,2\n"), {}, "",
     "install.win:3:6: warning: \"L\" needs a comma before its text (row,text): the line writes nothing\n"
     "install.win:4:8: warning: \"L\" needs a comma before its text (row,col,text): the line writes nothing\n"
     "install.win: 2 warnings\n",
     1},
    {"bad_form", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nLAc 1,x\nLA 1,x\nAAX 1,2\nTA7 x\nTA\n"), {}, "",
     "install.win:3:3: warning: \"L\" needs \"C\" (centred) or \"L\" (at a column) in column 3, and finds \"c\" (only upper case counts): the line writes nothing\n"
     "install.win:4:3: warning: \"L\" needs \"C\" (centred) or \"L\" (at a column) in column 3, and finds a blank: the line writes nothing\n"
     "install.win:5:3: warning: \"A\" needs \"B\" (border) or \"W\" (text) in column 3, and finds \"X\": the line changes nothing\n"
     "install.win:6:3: warning: \"T\" needs a position digit 1 to 6 in column 3, and finds \"7\": the title is not written\n"
     "install.win:7:3: warning: \"T\" needs a position digit 1 to 6 in column 3, and finds nothing: the title is not written\n"
     "install.win: 5 warnings\n",
     1},
    {"bad_style", std::string("P 5\nS0\nS9\nS\n"), {}, "",
     "install.win:2:2: warning: \"S\" needs a style digit 1 to 8 in column 2, and finds \"0\": the border style stays as it was\n"
     "install.win:3:2: warning: \"S\" needs a style digit 1 to 8 in column 2, and finds \"9\": the border style stays as it was\n"
     "install.win:4:2: warning: \"S\" needs a style digit 1 to 8 in column 2, and finds nothing: the border style stays as it was\n"
     "install.win: 3 warnings\n",
     1},
    {"backdrop_no_comma", std::string("P 5\nB #\nB #1,2\nB\n"), {}, "",
     "install.win:2:4: warning: \"B\" needs its fill character in column 3 and a comma in column 4 (\"B #,1,14\"), and finds nothing there: the line does nothing\n"
     "install.win:3:4: warning: \"B\" needs its fill character in column 3 and a comma in column 4 (\"B #,1,14\"), and finds \"1\" there: the line does nothing\n"
     "install.win:4:2: warning: \"B\" needs its fill character in column 3 and a comma in column 4 (\"B #,1,14\"), and finds nothing there: the line does nothing\n"
     "install.win: 3 warnings\n",
     1},
    {"no_slot", std::string("P 5\nOa 0,2,2,20,5,1,14,1,15,0,0\nC1\nLaC 1,x\n"), {}, "",
     "install.win:2:2: warning: \"a\" names no window (window letters are upper case: \"A\"): the \"O\" line opens nothing, but its numbers are kept for the next \"O\" line\n"
     "install.win:3:2: warning: \"1\" names no window (the letters A to Z do): the \"C\" line does nothing\n"
     "install.win:4:2: warning: \"a\" names no window (window letters are upper case: \"A\"): the \"L\" line does nothing\n"
     "install.win: 3 warnings\n",
     1},
    {"slot_empty", std::string("P 5\nCZ\nOA 0,2,2,20,5,1,14,1,15,0,0\nCA\nWA\nOB 0,30,2,20,5\nLBC 1,x\n"), {}, "",
     "install.win:2:2: warning: window Z is not open (it is never opened before this line): the \"C\" line does nothing\n"
     "install.win:5:2: warning: window A is not open (it was closed on line 4): the \"W\" line does nothing\n"
     "install.win:6:1: warning: window B (20\xC3\x97" "5 at row 30, column 2) does not fit on the screen; the \"O\" line opens nothing (row 30 leaves no room on the screen)\n"
     "install.win:7:2: warning: window B is not open (its open on line 6 was refused): the \"L\" line does nothing\n"
     "install.win: 4 warnings\n",
     1},
    {"open_refused", std::string("P 5\nOA 0,20,2,20,5,1,14,1,15,0,0\nOB 0,2,70,20,5\nOC 0,2,2,0,5\nOD 500,19,2,20,4\nOE 1000,2,2,20,5,1,14,1,15,2,3\nOF 0,2,2,20,5,1,14,1,15,7,30\nOG 2,2,2,20,5,1,14,1,15,0,0\n"), {}, "",
     "install.win:2:1: warning: window A (20\xC3\x97" "5 at row 20, column 2) does not fit on the screen; the \"O\" line opens nothing (at row 20 its height can be 3 at most)\n"
     "install.win:3:1: warning: window B (20\xC3\x97" "5 at row 2, column 70) does not fit on the screen; the \"O\" line opens nothing (at column 70 its width can be 8 at most)\n"
     "install.win:4:1: warning: window C (0\xC3\x97" "5) has no text area: width and height must be 1 or more; the \"O\" line opens nothing\n"
     "install.win:5:1: warning: window D (20\xC3\x97" "4 at row 19, column 2) fits, but its shadow does not (it takes one more row below and two more columns to the right): the window is taken down again and the \"O\" line opens nothing\n"
     "install.win:6:1: warning: window E has no frame, so the horizontal divider 2 is dropped\n"
     "install.win:6:1: warning: window E has no frame, so the vertical divider 3 is dropped\n"
     "install.win:7:1: warning: the horizontal divider 7 lies outside window F (1 to 6, or 0 for none) and is dropped\n"
     "install.win:7:1: warning: the vertical divider 30 lies outside window F (1 to 21, or 0 for none) and is dropped\n"
     "install.win:8:1: warning: kind 2 opens window G on video page 2, which is not shown (kind 0 is a plain window on the screen)\n"
     "install.win: 9 warnings\n",
     1},
    {"open_numbers", std::string("P 5\nOA 0,2,2,20,5\nOB 0,2,2,20 ,5,1,14,1,15,0,0\n"), {}, "",
     "install.win:2:14: warning: \"O\" gives 5 of its 11 numbers and no \"O\" line before it gave the rest: text background, text foreground, border background and border foreground are 0 (black)\n"
     "install.win:3:12: warning: the numbers stop here, at a blank (a blank before a comma ends the list): the rest of the line is not read, and the last 7 numbers of this window come from the previous \"O\" line\n"
     "install.win: 2 warnings\n",
     1},
    {"bad_kind", std::string("P 5\nOA 7,2,2,20,5,1,14,1,15,0,0\nP 5\n"), {}, "",
     "install.win:2:1: error: kind 7 is no kind of window (1000 borderless, 800 exploding, 500 shadowed, or a video page 0 to 4): the show ends here with status 1, as for a bad window handle; the lines after it were not checked\n"
     "install.win: 1 error\n",
     1},
    {"off_screen_open", std::string("P 5\nOA 0,-1,2,20,5,1,14,1,15,0,0\n"), {}, "",
     "install.win:2:1: error: window A starts off the screen (row -1, column 2): the show ends here with status 1, as for a bad window handle\n"
     "install.win: 1 error\n",
     1},
    {"dividers", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nHA 6\nVA -1\nOB 1000,10,2,20,5\nHB 1\nVB 2\n"), {}, "",
     "install.win:3:1: warning: the horizontal divider 6 lies outside window A (1 to 5, or 0 to remove it): the \"H\" line changes nothing\n"
     "install.win:4:1: warning: the vertical divider -1 lies outside window A (1 to 20, or 0 to remove it): the \"V\" line changes nothing\n"
     "install.win:6:1: warning: window B has no frame: the \"H\" line draws no divider\n"
     "install.win:7:1: warning: window B has no frame: the \"V\" line draws no divider\n"
     "install.win: 4 warnings\n",
     1},
    {"move", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nMA 20,2\nMA 2,60\nOB 500,10,10,20,5,1,14,1,15,0,0\nMB 18,10\n"), {}, "",
     "install.win:3:1: warning: window A (20\xC3\x97" "5) does not fit at row 20, column 2: the \"M\" line moves nothing (rows 0 to 18 and columns 0 to 58 fit)\n"
     "install.win:4:1: warning: window A (20\xC3\x97" "5) does not fit at row 2, column 60: the \"M\" line moves nothing (rows 0 to 18 and columns 0 to 58 fit)\n"
     "install.win:6:1: warning: window B (20\xC3\x97" "5, with its shadow) does not fit at row 18, column 10: the \"M\" line moves nothing (rows 0 to 17 and columns 0 to 56 fit)\n"
     "install.win: 3 warnings\n",
     1},
    {"text", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nLAL 1,15,too long here\nLAL 1,20,nothing\nLAL 5,0,x\nLAL -1,0,x\nLAL -2,0,x\nLAL 0,-1,x\nLAC 6,x\nOB 1000,10,10,20,5,1,14,1,15,0,0\nLBL 5,0,below\n"), {}, "",
     "install.win:3:15: warning: text is cut after column 19 of window A: \"ong here\" is not written\n"
     "install.win:4:10: warning: column 20 is past the last column (19) of window A: nothing is written\n"
     "install.win:5:1: warning: row 5 is not a text row of window A (0 to 4): the text is not written\n"
     "install.win:6:1: warning: row -1 is the top of window A's frame: the text is written over the frame\n"
     "install.win:7:1: warning: row -2 lies above the text area of window A (rows 0 to 4): the text is written outside the window, and closing it does not take the text away\n"
     "install.win:8:1: warning: text starts at column -1, left of the text area: it is written over its frame\n"
     "install.win:9:1: warning: row 6 is not a text row of window A (0 to 4): the text is not written\n"
     "install.win:11:1: warning: row 5 lies below the text area of window B (rows 0 to 4): the text is written outside the window, and closing it does not take the text away\n"
     "install.win: 8 warnings\n",
     1},
    {"text_off_screen", std::string("P 5\nOA 0,2,0,10,5,1,14,1,15,0,0\nLAC 1,wider than the window\n"), {}, "",
     "install.win:3:1: warning: centred text wider than window A (10 columns) starts at column -5, left of the text area: it is written outside the window, where closing it does not take the text away\n"
     "install.win:3:1: error: the text starts off the screen (row 4, column -4): the show ends here with status 1, as for a bad window handle\n"
     "install.win:3:22: warning: text is cut after column 9 of window A: \"window\" is not written\n"
     "install.win: 2 warnings, 1 error\n",
     1},
    {"titles", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nTA3 this title is longer than the frame\nTA1 twenty-two characters!\nTA2 twenty-two characters!\nOB 1000,10,2,20,5\nTB1 x\n"), {}, "",
     "install.win:3:5: warning: the title (35 characters) is longer than the frame of window A is wide (22): it is not written; shorten it to 22\n"
     "install.win:4:5: warning: the title runs one column past the left corner of window A's frame: that cell stays on the screen after the window closes; shorten it by one\n"
     "install.win:5:5: warning: the title runs one column past the right corner of window A's frame: that cell stays on the screen after the window closes; shorten it by one\n"
     "install.win:7:5: warning: window B has no frame: the title is not written\n"
     "install.win: 4 warnings\n",
     1},
    {"title_off_screen", std::string("P 5\nOA 0,2,0,10,5,1,14,1,15,0,0\nTA1 twelve chars\n"), {}, "",
     "install.win:3:5: warning: the title runs one column past the left corner of window A's frame: that cell stays on the screen after the window closes; shorten it by one\n"
     "install.win:3:5: error: the title runs off the screen: the show ends here with status 1, as for a bad window handle\n"
     "install.win: 1 warning, 1 error\n",
     1},
    {"last_character", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nLAL 0,0,xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\nLAL 1,0,last"), {}, "",
     "install.win:3:29: warning: text is cut after column 19 of window A: \"xxxxxxxxxxxxxxxxxxxxxxxx\xE2\x80\xA6\" is not written\n"
     "install.win:3:79: warning: the line is 79 characters long, so its line feed is read as a line of its own: the text loses its last character, \"x\"; shorten the line\n"
     "install.win:4:12: warning: the script's last line has no line feed: the text loses its last character, \"t\"; end the line with a line feed\n"
     "install.win: 3 warnings\n",
     1},
    {"line_cut", std::string("P 5\nOA 0,2,2,20,5,1,14,1,15,0,0\nLAL 0,0,yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyB #,1,14\nLAL 1,0,zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzrest of it\n"), {}, "",
     "install.win:3:29: warning: text is cut after column 19 of window A: \"yyyyyyyyyyyyyyyyyyyyyyyy\xE2\x80\xA6\" is not written\n"
     "install.win:3:79: warning: the line is cut after 79 characters, and the text loses the last of them, \"y\"\n"
     "install.win:3:80: warning: the line is longer than 79 characters: from here on it runs as a line of its own, as a \"B\" command; split the line\n"
     "install.win:4:29: warning: text is cut after column 19 of window A: \"zzzzzzzzzzzzzzzzzzzzzzzz\xE2\x80\xA6\" is not written\n"
     "install.win:4:79: warning: the line is cut after 79 characters, and the text loses the last of them, \"z\"\n"
     "install.win:4:80: warning: the line is longer than 79 characters: from here on it runs as a line of its own, which does nothing; split the line\n"
     "install.win: 6 warnings\n",
     1},
    {"lines_past_1000", repeat("P 5\n", 1000) + "B #,1,14\nP 5\n", {}, "",
     "install.win:1001:1: warning: only the first 1000 lines are read: this line and the 1 line after it never run (13 bytes not read)\n"
     "install.win: 1 warning\n",
     1},
    {"byte_26", std::string("P 5\nB #,1,14\n\x1AP 5\nP 5\n"), {}, "",
     "install.win:3:1: warning: a byte 26 (Ctrl-Z) ends the script here: the rest of the file is never read (1 more line, 8 bytes)\n"
     "install.win: 1 warning\n",
     1},
    // The check reads no further than the show: to the end of the 64 KiB piece it stops in.
    {"lines_past_1000_beyond_what_is_read", repeat("P 5\n", 1000) + repeat("X\n", 40000), {}, "",
     "install.win:1001:1: warning: only the first 1000 lines are read: this line and all that follows never run; "
     "like the show, the check reads no further: 80000 bytes are not read, and no line in them is checked\n"
     "install.win: 1 warning\n",
     1},
    {"byte_26_before_more_than_is_read", "P 5\n\x1A" + repeat(" ", 70000), {}, "",
     "install.win:2:1: warning: a byte 26 (Ctrl-Z) ends the script here: the rest of the file is never read; "
     "like the show, the check reads no further: 70000 bytes are not read, and no line in them is checked\n"
     "install.win: 1 warning\n",
     1},
    {"byte_26_at_end", std::string("P 5\nB #,1,14\n\x1A"), {}, "",
     "install.win: no problems found\n",
     0},
    {"byte_0", std::string("P 5\nB #,\x00" "1,14\nP 5\n\x00P 5\nP 5\n", 27), {}, "",
     "install.win:2:5: warning: a byte 0 ends the text of this line here: the rest of the line is not read\n"
     "install.win:2:5: warning: \"B\" needs 2 numbers (background,foreground) and finds none: the \"B\" line does nothing\n"
     "install.win:4:1: warning: the line begins with a byte 0: the show ends here, and the 1 line after it never run\n"
     "install.win: 3 warnings\n",
     1},
    // The lines after it are counted as an editor numbers them, however many pieces of 79
    // characters they take.
    {"byte_0_before_long_lines", std::string("P 5\n\0\n", 6) + repeat("a", 200) + "\n" + repeat("b", 200) + "\n", {}, "",
     "install.win:2:1: warning: the line begins with a byte 0: the show ends here, and the 2 lines after it never run\n"
     "install.win: 1 warning\n",
     1},
    {"byte_0_in_a_long_line", std::string("P 5\n\0", 5) + repeat("x", 150) + "\n" + repeat("y", 200) + "\nP 5\n", {}, "",
     "install.win:2:1: warning: the line begins with a byte 0: the show ends here, and the rest of this line and the 2 lines after it never run\n"
     "install.win: 1 warning\n",
     1},
    {"byte_0_in_the_last_line", std::string("P 5\n\0", 5) + repeat("x", 100) + "\n", {}, "",
     "install.win:2:1: warning: the line begins with a byte 0: the show ends here, and the rest of this line never runs\n"
     "install.win: 1 warning\n",
     1},
    {"byte_0_in_text", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nLAL 1,1,ab\x00" "cd\nTA3 Ti\x00" "tle\n", 57), {}, "",
     "install.win:3:10: warning: a byte 0 ends the text of this line before its line feed, so the text loses its last character before the byte 0, \"b\"; remove the byte 0\n"
     "install.win:3:11: warning: a byte 0 ends the text of this line here: the rest of the line is not read\n"
     "install.win:4:6: warning: a byte 0 ends the text of this line before its line feed, so the text loses its last character before the byte 0, \"i\"; remove the byte 0\n"
     "install.win:4:7: warning: a byte 0 ends the text of this line here: the rest of the line is not read\n"
     "install.win: 4 warnings\n",
     1},
    {"byte_26_in_the_last_line", std::string("P 5\nB #,1,14\x1A and more\n"), {}, "",
     "install.win:2:9: warning: a byte 26 (Ctrl-Z) ends the script here: the rest of the file is never read (10 bytes)\n"
     "install.win: 1 warning\n",
     1},
    {"installer_missing", std::string("P 5\n*\n"), {}, "",
     "install.win:2:1: warning: there is no install.exe beside the script: the \"*\" line starts nothing\n"
     "install.win: 1 warning\n",
     1},
    {"installer_not_executable", std::string("P 5\n*\n"), {}, "plain",
     "install.win:2:1: warning: install.exe cannot be started (it is not an executable file): the \"*\" line starts nothing\n"
     "install.win: 1 warning\n",
     1},
    {"installer_dos_mz", std::string("P 5\n*\n"), {}, "mz",
     "install.win:2:1: warning: install.exe is a DOS program (an MZ header), which this machine cannot run: the \"*\" line starts nothing\n"
     "install.win: 1 warning\n",
     1},
    {"installer_dos_com", std::string("P 5\n*\n"), {}, "com",
     "install.win:2:1: warning: install.exe is a DOS program (no MZ, ELF or \"#!\" header: DOS runs it as a .COM program), which this machine cannot run: the \"*\" line starts nothing\n"
     "install.win: 1 warning\n",
     1},
    {"pause_count_wraps", std::string("P 32768\nP 65537\nP 65541\nP 5\n"), {}, "",
     "install.win:1:3: warning: the count 32768 is more than the PC's 16-bit numbers hold (32767 at most): it is read as -32768, so the pause does not wait\n"
     "install.win:2:3: warning: the count 65537 is more than the PC's 16-bit numbers hold (32767 at most): it is read as 1, so the pause does not wait\n"
     "install.win:3:3: warning: the count 65541 is more than the PC's 16-bit numbers hold (32767 at most): it is read as 5, a pause of \"P 5\"\n"
     "install.win: 3 warnings\n",
     1},
    {"number_wraps", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nMA 65538,2\nHA -32769\n"), {}, "",
     "install.win:3:4: warning: 65538 does not fit in the PC's 16-bit numbers (-32768 to 32767): it is read as 2\n"
     "install.win:4:1: warning: the horizontal divider 32767 lies outside window A (1 to 5, or 0 to remove it): the \"H\" line changes nothing\n"
     "install.win:4:4: warning: -32769 does not fit in the PC's 16-bit numbers (-32768 to 32767): it is read as 32767\n"
     "install.win: 3 warnings\n",
     1},
    {"colours_out_of_range", std::string("B #,1,16\nOA 0,2,2,20,5,1,20,17,15,0,0\nAAW 16,1\nAAB -1,14\nOB 0,10,2,20,5\nP 5\n"), {}, "",
     "install.win:1:7: warning: the foreground 16 is not one of the sixteen colours (0 to 15): as the PC reads it, the cells come out black (0) on blue (1)\n"
     "install.win:2:17: warning: the foreground 20 is not one of the sixteen colours (0 to 15): as the PC reads it, the cells come out red (4) on blue (1)\n"
     "install.win:2:20: warning: the background 17 is not one of the sixteen colours (0 to 15): as the PC reads it, the cells come out white (15) on blue (1)\n"
     "install.win:3:5: warning: the background 16 is not one of the sixteen colours (0 to 15): as the PC reads it, the cells come out blue (1) on black (0)\n"
     "install.win:4:5: warning: the background -1 is not one of the sixteen colours (0 to 15): as the PC reads it, the cells come out yellow (14) on white (15)\n"
     "install.win: 5 warnings\n",
     1},
    {"extra_numbers", std::string("OA 0,2,2,20,5,1,14,1,15,0,0,5\nP 5 6\nMA 2,2,7\nHA 1 2\nAAW 1,2,3\nB #,1,14,2\n"), {}, "",
     "install.win:1:29: warning: \"O\" reads 11 numbers: the rest of the line, \"5\", is not read\n"
     "install.win:2:5: warning: \"P\" reads 1 number: the rest of the line, \"6\", is not read\n"
     "install.win:3:8: warning: \"M\" reads 2 numbers: the rest of the line, \"7\", is not read\n"
     "install.win:4:6: warning: \"H\" reads 1 number: the rest of the line, \"2\", is not read\n"
     "install.win:5:9: warning: \"A\" reads 2 numbers: the rest of the line, \"3\", is not read\n"
     "install.win:6:10: warning: \"B\" reads 2 numbers: the rest of the line, \"2\", is not read\n"
     "install.win: 6 warnings\n",
     1},
    {"trailing_words", std::string("OA 0,2,2,20,5,1,14,1,15,0,0 window\nP 5 seconds\nMA 2,2 there\nAAW 1,2 x\nVA 3;\nLAL 1,1,text, with commas 5,6\n"), {}, "",
     "install.win:1:29: warning: \"O\" reads 11 numbers and stops there: \"window\" after them is not read\n"
     "install.win:2:5: warning: \"P\" reads 1 number and stops there: \"seconds\" after it is not read\n"
     "install.win:3:8: warning: \"M\" reads 2 numbers and stops there: \"there\" after them is not read\n"
     "install.win:4:9: warning: \"A\" reads 2 numbers and stops there: \"x\" after them is not read\n"
     "install.win:5:5: warning: \"V\" reads 1 number and stops there: \";\" after it is not read\n"
     "install.win:6:28: warning: text is cut after column 19 of window A: \",6\" is not written\n"
     "install.win: 6 warnings\n",
     1},
    {"title_empty", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 5\nTA3\nTA3 \nTA1  \n"), {}, "",
     "install.win:3:4: warning: the title is empty: nothing is written (window A is only brought to the front); its text follows the position digit and a blank\n"
     "install.win:4:4: warning: the title is empty: nothing is written (window A is only brought to the front); its text follows the position digit and a blank\n"
     "install.win: 2 warnings\n",
     1},
    {"pause_no_count", std::string("P\nP 5\nP x\n"), {}, "",
     "install.win:1:2: warning: \"P\" has no count, so the pause does not wait (\"P 5\" waits about five seconds)\n"
     "install.win:3:3: warning: \"P\" has no count, so the pause does not wait (\"P 5\" waits about five seconds)\n"
     "install.win: 2 warnings\n",
     1},
    {"never_pauses", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nLAC 1,hello\n"), {}, "",
     "install.win:2:1: warning: the show never pauses: it flashes by and ends on a cleared screen (\"P 5\" waits about five seconds)\n"
     "install.win: 1 warning\n",
     1},
    {"never_pauses_short", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nP 0\nP 1\n"), {}, "",
     "install.win:3:1: warning: the show never pauses: its \"P\" lines all have counts below 2, which do not wait, so it flashes by and ends on a cleared screen\n"
     "install.win: 1 warning\n",
     1},
    {"no_dos_memory", std::string("OA 0,2,2,20,5,1,14,1,15,0,0\nOB 0,4,4,20,5\nLAC 1,x\nMA 3,3\nLAC 1,x\nOB 0,5,5,20,5\nOC 0,6,6,20,5\nOB 0,7,7,20,5\nCC\nOC 0,8,8,20,5\nOD 0,8,8,20,5\nCC\nP 5\n"), {"--dos-memory", "250"}, "",
     "install.win:3:1: warning: there is not enough DOS memory to bring window A to the front (a restack takes a 4000-byte snapshot; see --dos-memory): the \"L\" line does nothing\n"
     "install.win:4:1: warning: there is no DOS memory to move window A: it stays where it was, but no later line reaches it\n"
     "install.win:5:2: warning: window A is not open (it was lost when its move on line 4 failed): the \"L\" line does nothing\n"
     "install.win:8:1: warning: the window that window B holds cannot be closed before the new one opens (no DOS memory to bring it to the front): it stays on the screen, out of reach\n"
     "install.win:9:1: warning: window C cannot be closed: there is no DOS memory to bring it to the front; it stays on the screen, and no later line reaches it\n"
     "install.win:12:1: warning: window C cannot be closed: there is no DOS memory to bring it to the front; it stays on the screen, and no later line reaches it\n"
     "install.win: 6 warnings\n",
     1},
};

// The fixture holds no state, since each case makes its own directory in check_show. It exists to
// tie the table's rows to the test body.
class CheckFinding : public ::testing::TestWithParam<CheckCase> {};

// Runs once for each row of the table. The checks are EXPECT and not ASSERT, so a wrong text does
// not hide a wrong status or an installer that ran.
TEST_P(CheckFinding, GivesExactlyItsDiagnosticsAndStatus) {
  const CheckCase& c = GetParam();
  std::string dir;
  // The directory is asked for because the last expectation searches it for the mark "ran", which
  // install.exe would leave.
  const RunResult r = check_show(c, &dir);
  // Compares the whole output, so an extra finding fails the case as surely as a missing one, and
  // so does a changed order. Findings stand by line and then by column: in "number_wraps" the
  // divider at 4:1 comes before the number at 4:4. Columns count from 1 in the script and from 0
  // in a window: in "text", "too long here" starts at script column 10 and window column 15, five
  // characters fit up to column 19, and the finding stands at 15, where "ong here" begins.
  EXPECT_EQ(r.out, c.expected);
  // Checked apart from the text, since a calling program sees the status and may not read the
  // findings.
  EXPECT_EQ(r.status, c.status);
  // Findings belong on standard output even when one of them is an error. Standard error stays
  // empty for a check that could be carried out.
  EXPECT_EQ(r.err, "");
  // A check starts no program, whatever the show holds.
  EXPECT_FALSE(std::filesystem::exists(dir + "/ran"));
}

// The lambda makes the row's name the last part of the test's name, as in
// "Shows/CheckFinding.GivesExactlyItsDiagnosticsAndStatus/byte_0", so one case can be picked with
// a filter. Without it the cases would carry their index, which shifts when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Shows, CheckFinding, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<CheckCase>& p) { return std::string(p.param.name); });

// The place and severity of each diagnostic ("12:1: warning") and the summary of OUT.
std::vector<std::string> places_of(const std::string& out) {
  // One entry for each line of the output, in the order printed, so that comparing two vectors
  // also compares order and number.
  std::vector<std::string> places;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    // The directory must be taken out of the output first: the prefix is looked for at the very
    // start of the line, and a full path would fail that test.
    const std::string prefix = "install.win:";
    // rfind with position 0 can match at the start alone, which makes it a test for a prefix. A
    // line without it is kept with a question mark in front, so unexpected output shows up as a
    // difference instead of being dropped.
    if (line.rfind(prefix, 0) != 0) {
      places.push_back("?" + line);
      continue;
    }
    // What remains is "7:4: warning: ..." for a finding and " 3 warnings" for the summary. The
    // summary keeps its leading blank, and the entries of known_shows are written with it.
    line = line.substr(prefix.size());
    // The severity is searched with a colon and blank on both sides, so the summary, which has "
    // warnings" without them, is not taken for a finding.
    const size_t sev = line.find(": warning: ") != std::string::npos ? line.find(": warning: ") : line.find(": error: ");
    // Cuts behind the severity. In "7:4: warning: text" the match begins at index 3; the search
    // for the next colon starts at index 5, on the "w", and ends at 12, which leaves "7:4:
    // warning". Starting at 3 would find the match's own first colon and lose the severity. A line
    // with no severity, the summary, is taken whole.
    places.push_back(sev == std::string::npos ? line : line.substr(0, line.find(':', sev + 2)));
  }
  return places;
}

// Findings of a show kept in the source tree, by place and severity without their words. A message
// can be reworded without touching this table; adding or removing a line in such a show cannot.
struct KnownShow {
  std::string dir;  // under the source tree
  // In the order places_of gives them, with the summary as the last entry. A show without findings
  // has the summary alone.
  std::vector<std::string> places;
  // Must agree with the places: 0 beside " no problems found", 1 beside a summary that counts
  // something.
  int status;
};

// The demo checks clean; each golden show has the findings it was written to have (most of them
// pause with "P 0" only, to be dumped, and so flash by).
const KnownShow known_shows[] = {
    {"examples/demo", {" no problems found"}, 0},
    {"tests/golden/shows/backdrop", {"7:4: warning", "8:4: warning", "11:1: warning", " 3 warnings"}, 1},
    {"tests/golden/shows/badhandle", {"4:1: error", " 1 error"}, 1},
    {"tests/golden/shows/close_wipe",
     {"10:2: warning", "11:2: warning", "12:2: warning", "13:1: warning", "14:1: warning", " 5 warnings"}, 1},
    {"tests/golden/shows/dividers", {"13:1: warning", "14:1: warning", "15:1: warning", "17:1: warning", " 4 warnings"}, 1},
    {"tests/golden/shows/lines",
     {"4:15: warning", "6:3: warning", "7:3: warning", "8:8: warning", "9:3: warning", "11:79: warning",
      "21:1: warning", " 7 warnings"},
     1},
    {"tests/golden/shows/move", {"16:1: warning", "18:1: warning", " 2 warnings"}, 1},
    {"tests/golden/shows/open_kinds", {"7:2: warning", "13:1: warning", "14:1: warning", " 3 warnings"}, 1},
    {"tests/golden/shows/pause_keys", {" no problems found"}, 0},
    {"tests/golden/shows/styles",
     {"10:2: warning", "11:2: warning", "12:2: warning", "13:2: warning", "23:1: warning", " 5 warnings"}, 1},
    {"tests/golden/shows/titles",
     {"12:5: warning", "14:5: warning", "16:5: warning", "17:3: warning", "18:3: warning", "20:5: warning",
      "21:1: warning", " 7 warnings"},
     1},
    {"tests/golden/shows/tour", {" no problems found"}, 0},
};

// Ties the table to the directory in both directions: a listed show must give its findings, and a
// show found on disk must be listed. With 12 shows and four displays it starts the program 48
// times.
TEST(CheckKnownShows, TheDemoAndTheGoldenShowsHaveTheirKnownFindingsOnEveryDisplay) {
  // Holds the shows that are on disk and not yet met in the table; what is left after the loop has
  // no entry there.
  std::set<std::string> golden;
  // With an error code the iterator's constructor does not throw when the directory cannot be
  // opened; it gives an empty range, and the loop below runs no times.
  std::error_code ec;
  // Each name is put together in the form that known_shows uses, relative to the source tree and
  // without a slash at its end. The erase further down compares these strings as they are, so
  // another spelling of the same path would not match.
  for (const auto& e : std::filesystem::directory_iterator(std::string(WINSHOW_TESTS_DIR) + "/golden/shows", ec))
    golden.insert("tests/golden/shows/" + e.path().filename().string());
  for (const KnownShow& s : known_shows) {
    // Ticks the show off. For the demo, which does not lie among the golden shows, the erase finds
    // nothing and does nothing.
    golden.erase(s.dir);
    // The same places are expected whatever the display, so a finding that depended on colour or
    // monochrome would fail here.
    for (const char* display : {"ega", "cga", "mono", "bw"}) {
      const std::string dir = std::string(WINSHOW_SOURCE_DIR) + "/" + s.dir;
      RunResult r = run_winshow({"--check", "--display", display, "-C", dir});
      r.out = without_dir(r.out, dir);
      // Prints the complete output with the show and the display on failure, because the places
      // alone do not tell which message was added or lost.
      EXPECT_EQ(places_of(r.out), s.places) << s.dir << " on " << display << ":\n" << r.out;
      EXPECT_EQ(r.status, s.status) << s.dir;
      EXPECT_EQ(r.err, "") << s.dir;
    }
  }
  // A golden show added later needs its findings stated here.
  EXPECT_TRUE(golden.empty()) << "golden shows without known findings: " << *golden.begin();
}

// Status 2 stands for a check that did not take place, as against 1 for one that found something.
// The expected output is empty in these runs, so nobody can mistake a refusal for a clean result.
TEST(CheckCommandLine, AMissingScriptOrABadCommandLineGivesStatusTwo) {
  // One directory serves the whole test and changes on the way: first without a script, later with
  // one. The order of the steps matters.
  const std::string empty = make_temp_dir();
  RunResult r = run_winshow({"--check", "-C", empty});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The message names the directory and not a file, since no file was found, and says that the
  // case of the name made no difference to the search.
  EXPECT_EQ(r.err, "winshow: there is no install.win in '" + empty + "' (any case of the name was looked for)\n");

  // A directory that does not exist gets a message of its own, apart from one that exists and
  // holds no script.
  r = run_winshow({"--check", "-C", empty + "/none"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "winshow: no directory, image or archive '" + empty + "/none' (try --help)\n");

  // From here on the directory holds a script without problems, so the refusals below can only
  // come from the added option and not from the missing script.
  write_file(empty + "/install.win", "P 5\n");
  // Options for playing a show or capturing its screen, which have no meaning for a check. Each is
  // given with a value of the form it takes, where it takes one, and in a run of its own.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--keys", "1=a"}, {"--dump", empty + "/d"}, {"--from-pause", "2"}, {"--step"},
        {"--screen", empty + "/install.win"}}) {
    // Built anew on each turn; otherwise the options would pile up and the later runs would be
    // refused because of the earlier ones.
    std::vector<std::string> args = {"--check", "-C", empty};
    args.insert(args.end(), extra.begin(), extra.end());
    r = run_winshow(args);
    // The option is added to the failure text, since the loop would otherwise not tell which of
    // the five was accepted.
    EXPECT_EQ(r.status, 2) << extra[0];
    EXPECT_EQ(r.out, "") << extra[0];
  }
  // The same directory with nothing wrong on the command line.
  r = run_winshow({"--check", "-C", empty, "--display", "mono", "--dos-memory", "250"});
  // The output is compared with its full path, as without_dir is not applied here. It also shows
  // that --display and --dos-memory are accepted beside --check.
  EXPECT_EQ(r.out, empty + "/install.win: no problems found\n");
  EXPECT_EQ(r.status, 0);
}

// Covers three things that concern the path: the name is printed in the case it has on disk, the
// check leaves no file behind, and slashes at the end of an argument do not show up in the printed
// path.
TEST(CheckCommandLine, TheScriptIsFoundWithoutRegardToCaseAndNothingIsDumped) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/INSTALL.WIN", "P 5\nX\n");
  const RunResult r = run_winshow({"--check", "-C", dir});
  // Named as it is on disk, so that an editor opens the very file.
  EXPECT_EQ(r.out, dir + "/INSTALL.WIN:2:1: warning: \"X\" is not a command: the line does nothing\n" + dir +
                       "/INSTALL.WIN: 1 warning\n");
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().filename());
  // Directory iteration has no fixed order, yet a vector will do: one file is expected, and a
  // second one would fail the comparison in any order.
  EXPECT_EQ(files, std::vector<std::string>{"INSTALL.WIN"});
  // A folder whose one show is in a folder below it, named with a slash at its end or not: the
  // script is named where it is. (Before: DIR/INSTALL.WIN and DIR//INSTALL.WIN, no such files.)
  const std::string above = make_temp_dir();
  // The outer directory holds nothing but DISK1, so the check has to go down one level to find the
  // script.
  std::filesystem::create_directories(above + "/DISK1");
  write_file(above + "/DISK1/INSTALL.WIN", "P 5\nX\n");
  // The three spellings name the same directory and must lead to the same text, with one slash
  // before DISK1.
  for (const std::string& named : {above, above + "/", above + "//"}) {
    const RunResult below = run_winshow({"--check", named});
    EXPECT_EQ(below.status, 1) << named;
    // The path must include DISK1, or an editor that follows the finding would look for a file
    // that is not there.
    EXPECT_EQ(below.out, above + "/DISK1/INSTALL.WIN:2:1: warning: \"X\" is not a command: the line does nothing\n" +
                             above + "/DISK1/INSTALL.WIN: 1 warning\n")
        << named;
  }
  // The same question for a directory that holds the script itself and is named with a slash at
  // its end.
  const RunResult slash = run_winshow({"--check", dir + "/"});
  // The 17 characters are "/INSTALL.WIN:2:1:", 12 for the slash and the name and 5 for the place.
  // A doubled slash would push the text along by one and fail the comparison.
  EXPECT_EQ(slash.out.substr(0, dir.size() + 17), dir + "/INSTALL.WIN:2:1:") << slash.out;
}

// A UTF-8 show is checked as it plays with --encoding utf-8: its characters are the PC's.
TEST(CheckCommandLine, TheEncodingIsReadAsForPlaying) {
  const std::string dir = make_temp_dir();
  // The fill character U+2591 takes three bytes in UTF-8, E2 96 91. Read byte by byte, column 4
  // holds the second of them where "B" needs its comma; read as UTF-8 it is one character and the
  // comma stands in column 4. The text also has an accented letter and a heart, both of which
  // CP437 contains, so nothing is left to report.
  write_file(dir + "/install.win", "B \u2591,1,7\nOA 0,5,15,48,9,1,15,1,14,0,0\nLAC 4,caf\u00e9 \u2665\nP 5\n");
  // Without the option the bytes are taken as CP437, which is the reading that must give a finding
  // here.
  const RunResult as_cp437 = run_winshow({"--check", dir});
  EXPECT_EQ(as_cp437.status, 1) << "the fill character's bytes are three CP437 characters";
  // The option stands behind the directory, so the order of directory and options is free in this
  // call.
  const RunResult as_utf8 = run_winshow({"--check", dir, "--encoding", "utf-8"});
  EXPECT_EQ(as_utf8.status, 0) << as_utf8.out;
  // Status 0 alone would not show that the summary is there; the text is compared as well.
  EXPECT_EQ(without_dir(as_utf8.out, dir), "install.win: no problems found\n");
}

// A check plays nothing: the options that would show or record something are refused, and
// nothing is written.
TEST(CheckCommandLine, OptionsThatShowOrRecordAreRefused) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "P 5\n");
  // The last entry pairs --record with --title, which goes with a recording. The paths lie inside
  // the scratch directory, so a file written in spite of the refusal would be seen by the listing
  // at the end.
  const std::vector<std::vector<std::string>> refused = {
      {"--record", dir + "/x.cast"}, {"--gif", dir + "/x.gif"}, {"--png", dir + "/pictures"},
      {"--headless"}, {"--record", dir + "/x.cast", "--title", "t"}};
  for (const std::vector<std::string>& extra : refused) {
    std::vector<std::string> args = {"--check", dir};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult r = run_winshow(args);
    // A refused option stops the run with status 2 even though the script itself has no problems.
    EXPECT_EQ(r.status, 2) << extra[0];
    EXPECT_EQ(r.out, "") << extra[0];
    // Looks for a part of the message, so the list of permitted options that follows it can grow
    // without a change here.
    EXPECT_NE(r.err.find("--check takes only"), std::string::npos) << extra[0] << ": " << r.err;
  }
  // One look after the loop covers the runs together, since they share the directory and nothing
  // removes files in between.
  EXPECT_EQ(file_names_in(dir), std::set<std::string>{"install.win"});
}

// A script that is there but cannot be read is said to be what it is, not missing.
TEST(CheckCommandLine, AScriptThatCannotBeReadIsToldAsIt) {
  // Three directories for three reasons, so each message is tied to one obstacle. In each the name
  // is found, which is why the message must differ from the one for a missing script.
  const std::string as_dir = make_temp_dir();
  // A directory under the script's name: a search that compares names alone would accept it.
  mkdir((as_dir + "/INSTALL.WIN").c_str(), 0755);
  RunResult r = run_winshow({"--check", as_dir});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "winshow: " + as_dir + "/INSTALL.WIN is a directory, not a script\n");

  const std::string fifo = make_temp_dir();
  // An assertion that ends the test, because without the FIFO the next run would meet an empty
  // directory and test something else.
  ASSERT_EQ(mkfifo((fifo + "/install.win").c_str(), 0644), 0);
  r = run_winshow({"--check", fifo});  // no writer: reading it would wait for ever
  EXPECT_EQ(r.status, 2);
  // Opening a FIFO for reading normally blocks until a writer comes, so the kind of file has to be
  // known before the script is read. Were that order lost, this test would hang instead of
  // failing.
  EXPECT_EQ(r.err, "winshow: " + fifo + "/install.win is a FIFO, not a regular file\n");

  if (geteuid() != 0) {  // root reads whatever the mode says
    const std::string locked = make_temp_dir();
    write_file(locked + "/install.win", "P 5\n");
    // Mode 0 takes reading away from the owner too. The directory keeps its permissions, so the
    // name can still be found and only opening the file fails.
    chmod((locked + "/install.win").c_str(), 0);
    r = run_winshow({"--check", locked});
    EXPECT_EQ(r.status, 2);
    // The words after the last colon are the system's text for the error EACCES.
    EXPECT_EQ(r.err, "winshow: cannot read " + locked + "/install.win: Permission denied\n");
  }
}

// Several shows at once, each finding with its own path; the status is the worst. In JSON, one
// object a finding, a line each, for a CI.
TEST(CheckCommandLine, SeveralShowsAtOnceAndJson) {
  // Two directories with a script each; the runs below combine them in different orders.
  const std::string clean = make_temp_dir(), faulty = make_temp_dir();
  write_file(clean + "/install.win", "P 5\n");
  write_file(faulty + "/install.win", "P 5\nX\n");
  RunResult r = run_winshow({"--check", clean, faulty});
  // The worst of 0 and 1. With a missing directory among them it becomes 2, as the next run shows.
  EXPECT_EQ(r.status, 1);
  // The reports stand in the order of the arguments, and each show has its own summary; there is
  // no total over the shows.
  EXPECT_EQ(r.out, clean + "/install.win: no problems found\n" + faulty +
                       "/install.win:2:1: warning: \"X\" is not a command: the line does nothing\n" + faulty +
                       "/install.win: 1 warning\n");
  // The missing directory stands in the middle, so that the show after it proves that the run goes
  // on.
  r = run_winshow({"--check", clean, clean + "/none", faulty});
  EXPECT_EQ(r.status, 2) << "a directory that is not there";
  EXPECT_NE(r.out.find(faulty + "/install.win: 1 warning"), std::string::npos) << "the others are checked";

  // The message puts the command in quotes, and in JSON these must come out as \" for the line to
  // stay valid.
  write_file(faulty + "/install.win", "P 5\nX \"quoted\"\n");
  r = run_winshow({"--check", "--format=json", faulty, clean});
  EXPECT_EQ(r.status, 1);
  // The comparison is exact, so it also shows what JSON leaves out: the summary of the faulty
  // show, and the clean show altogether. A reader of the JSON learns from the status, not from a
  // line, that a show had no findings.
  EXPECT_EQ(r.out, "{\"file\": \"" + faulty + "/install.win\", \"line\": 2, \"column\": 1, \"severity\": "
                   "\"warning\", \"message\": \"\\\"X\\\" is not a command: the line does nothing\"}\n");
  // Here the value follows as an argument of its own and above it follows an equals sign. Without
  // --check the option is refused although the directory is a good one.
  EXPECT_EQ(run_winshow({"--format", "json", clean}).status, 2) << "--format needs --check";
}

// Places and counts are 64-bit from the reading to the words: a count past 2^31 (or 2^32) is
// told as it is, sorted as it is, in the text and in JSON alike.
TEST(CheckPlaces, CountsPastTwoToThe31AreToldWhole) {
  // Calls the check's functions directly, as no script of a practical size has lines with such
  // numbers. The calls take no handle, so the findings lie in state that they share: begin, then
  // the notices, then end, then the report.
  check_begin(nullptr);
  notice({.kind = ByteZero{}, .line = 4'294'967'301, .column = 2'147'483'650});
  // Noticed second but on an earlier line, so the report has to put it first. Its count of
  // 3000000000 lies between 2 to the 31st and 2 to the 32nd, so a signed 32-bit number would not
  // hold it.
  notice({.kind = EndOfFileByte{.lines_after = 3'000'000'000}, .line = 7, .column = 1});
  check_end();
  EXPECT_EQ(check_report("install.win"),
            "install.win:7:1: warning: a byte 26 (Ctrl-Z) ends the script here: the rest of the file is "
            "never read (3000000000 more lines)\n"
            "install.win:4294967301:2147483650: warning: a byte 0 ends the text of this line here: the rest "
            "of the line is not read\n"
            "install.win: 2 warnings\n");
  // The second argument asks for JSON. The findings are the same as in the text above, so a report
  // can be taken more than once after check_end.
  const std::string json = check_report("install.win", true);
  EXPECT_NE(json.find("\"line\": 4294967301, \"column\": 2147483650,"), std::string::npos) << json;
  EXPECT_NE(json.find("(3000000000 more lines)"), std::string::npos) << json;
  // An empty pair of begin and end after the reports, so that the last check run in this process
  // is one without notices.
  check_begin(nullptr);
  check_end();
}

// A file far larger than 2^32 bytes, sparse so that it costs nothing: the check reads what the
// show reads (its first 1000 lines) and tells the rest by its size, in a moment.
TEST(CheckPlaces, AHugeFileIsReadNoFurtherThanTheShowReadsIt) {
  const std::string dir = make_temp_dir(), script = dir + "/install.win";
  write_file(script, "P 5\n");
  // The cast comes before the shift, because 6 shifted by 30 does not fit in a 32-bit int. The
  // result is 6442450944 bytes, above 2 to the 32nd, so a size kept in 32 bits would come out
  // wrong.
  constexpr int64_t size = int64_t(6) << 30;
  // Growing a file this way fills it with zero bytes, which a file system with sparse files does
  // not store. If the file cannot grow, the test ends here, since the expected numbers depend on
  // the size.
  ASSERT_EQ(truncate(script.c_str(), size), 0);
  // Reading six gigabytes would make this run slow, and holding them in memory could make it fail;
  // the check gets by with the file's size for what lies past the limit.
  const RunResult r = run_winshow({"--check", dir, "--format=json"});
  // The zeros after the first line: 999 entries of 79 bytes, then the rest of that editor line.
  const int64_t column = 999 * 79 + 1, left = size - 4 - 999 * 79;
  EXPECT_EQ(without_dir(r.out, dir),
            "{\"file\": \"install.win\", \"line\": 2, \"column\": 1, \"severity\": \"warning\", \"message\": "
            "\"the line begins with a byte 0: the show ends here, and the rest of this line never runs\"}\n"
            "{\"file\": \"install.win\", \"line\": 2, \"column\": " + std::to_string(column) +
            ", \"severity\": \"warning\", \"message\": \"only 1000 pieces of lines are read, and a line longer "
            "than 79 characters takes one for each 79: the first line runs; the rest of this line and all that "
            "follows never run; like the show, the check reads no further: " + std::to_string(left) +
            " bytes are not read, and no line in them is checked\"}\n");
  // Both findings are warnings, so the status is the usual 1 and not the 2 of a script that cannot
  // be read: size alone is no reason to refuse a file.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}
}  // namespace
