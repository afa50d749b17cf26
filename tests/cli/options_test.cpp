// The command line as the shell hands it over: the forms getopt_long accepts, the messages of a
// bad command line, the --help list, and the message when no terminal is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/run_with_tty.h"
#include "support/run_winshow.h"

namespace {
using Args = std::vector<std::string>;

// Parses ARGS after the program name.
bool parse(const Args& args, Options& o, std::string& error) {
  Args argv = {"winshow"};
  argv.insert(argv.end(), args.begin(), args.end());
  return parse_options(argv, o, error);
}

std::string shown(const Args& args) {
  std::string s;
  for (const std::string& a : args) s += " '" + a + "'";
  return s;
}

// The option lines of --help: those that begin with "  -".
std::vector<std::string> option_lines(const std::string& help) {
  std::vector<std::string> lines;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("  -", 0) == 0) lines.push_back(line);
  return lines;
}
}  // namespace

TEST(CommandLine, TheFormsOfTheShellAreAccepted) {
  struct Case {
    Args args;
    std::string dir;
    Display display;
    std::string dump;
    bool headless;
    ShowEncoding encoding;
  } cases[] = {
      {{"--display=mono"}, ".", Display::mono, "", false, ShowEncoding::cp437},
      {{"--display", "bw"}, ".", Display::bw, "", false, ShowEncoding::cp437},
      {{"-Cshow"}, "show", Display::ega, "", false, ShowEncoding::cp437},
      {{"-C", "show"}, "show", Display::ega, "", false, ShowEncoding::cp437},
      {{"--directory=a=b"}, "a=b", Display::ega, "", false, ShowEncoding::cp437},
      // Unique abbreviations of long names.
      {{"--disp", "cga", "--head"}, ".", Display::cga, "", true, ShowEncoding::cp437},
      {{"--du=out", "--enc", "utf-8", "--headl"}, ".", Display::ega, "out", true, ShowEncoding::utf8},
      // Options after a word that is an option's argument; and "--" ending the options.
      {{"--dump", "--headless", "-C", "-x", "--"}, "-x", Display::ega, "--headless", false,
       ShowEncoding::cp437},
      {{"--encoding=cp437", "--"}, ".", Display::ega, "", false, ShowEncoding::cp437},
      // The show's directory as the one word that is not an option, as -C would give it.
      {{"show"}, "show", Display::ega, "", false, ShowEncoding::cp437},
      {{"--headless", "examples/demo", "--display=cga"}, "examples/demo", Display::cga, "", true, ShowEncoding::cp437},
      {{"--", "-odd"}, "-odd", Display::ega, "", false, ShowEncoding::cp437},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse(c.args, o, error)) << shown(c.args) << ": " << error;
    EXPECT_EQ(o.dir, c.dir) << shown(c.args);
    EXPECT_EQ(o.display, c.display) << shown(c.args);
    EXPECT_EQ(o.dump_dir, c.dump) << shown(c.args);
    EXPECT_EQ(o.headless, c.headless) << shown(c.args);
    EXPECT_EQ(o.encoding, c.encoding) << shown(c.args);
    EXPECT_TRUE(o.operands.empty()) << shown(c.args);
  }
  // The keys and the memory by "=".
  Options o;
  std::string error;
  ASSERT_TRUE(parse({"--keys=1=Esc,2=Equals", "--dos-memory=250"}, o, error)) << error;
  EXPECT_EQ(o.dos_paragraphs, 250u);
  EXPECT_EQ(o.keys.size(), 2u);
  // The short forms of --version and --quiet.
  Options short_forms;
  ASSERT_TRUE(parse({"-V", "-q"}, short_forms, error)) << error;
  EXPECT_TRUE(short_forms.version);
  EXPECT_TRUE(short_forms.quiet);
}

TEST(CommandLine, KeyListsAreParsedItemByItem) {
  std::map<int, std::vector<uint16_t>> keys;
  std::string error;
  ASSERT_TRUE(parse_key_list("2=a,1=Esc,2=F1", keys, error)) << error;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1], std::vector<uint16_t>{0x011B});
  EXPECT_EQ(keys[2], (std::vector<uint16_t>{0x1E61, 0x3B00}));
  for (const char* bad : {"", "1=", "0=a", "1=ab", "1=a,", "x=a"}) {
    std::map<int, std::vector<uint16_t>> k;
    EXPECT_FALSE(parse_key_list(bad, k, error)) << bad;
    EXPECT_NE(error.find("--keys"), std::string::npos) << bad << ": " << error;
  }
  // Key names in any case; one letter keeps its case (it is the character typed).
  std::map<int, std::vector<uint16_t>> any_case;
  ASSERT_TRUE(parse_key_list("1=esc,1=ENTER,2=f10,2=sPaCe,3=A,3=a", any_case, error)) << error;
  EXPECT_EQ(any_case[1], (std::vector<uint16_t>{0x011B, 0x1C0D}));
  EXPECT_EQ(any_case[2], (std::vector<uint16_t>{0x4400, 0x3920}));
  EXPECT_EQ(any_case[3], (std::vector<uint16_t>{0x1E41, 0x1E61}));
  // A name that is no key says what was meant, or what the keys are.
  const struct {
    const char* list;
    const char* hint;
  } hints[] = {
      {"1=Escape", "bad key 'Escape' in --keys (did you mean Esc?)"},
      {"1=return", "(did you mean Enter?)"},
      {"1=backspce", "(did you mean Backspace?)"},
      {"1=Uo", "(did you mean Up?)"},
      {"1=rigth", "(did you mean Right?)"},
      {"1=xyz", "one of Esc Enter Space Tab Backspace Comma Equals F1"},
      {"1=\x1B[A", "bad key '\\x1B[A'"},
  };
  for (const auto& h : hints) {
    std::map<int, std::vector<uint16_t>> k;
    EXPECT_FALSE(parse_key_list(h.list, k, error)) << h.list;
    EXPECT_NE(error.find(h.hint), std::string::npos) << h.list << ": " << error;
  }
}

TEST(CommandLine, ABadCommandLineSaysWhatIsWrongOnOneLineFromWinshow) {
  struct Case {
    Args args;
    std::string says;  // a part of the message
  } cases[] = {
      {{"--d"}, "ambiguous option '--d' (--directory, --display, --dump, --dos-memory)"},
      {{"--he"}, "ambiguous option '--he' (--headless, --help)"},
      {{"--headless=yes"}, "option '--headless' takes no argument"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-hx"}, "unknown option '-x'"},
      {{"--display"}, "option '--display' needs an argument"},
      {{"--disp"}, "option '--display' needs an argument"},
      {{"-C"}, "option '-C' needs an argument"},
      {{"-C", ""}, "-C needs a directory"},
      {{"--dump="}, "--dump needs a directory"},
      {{"--display=vga"}, "bad --display 'vga'"},
      {{"--encoding=latin1"}, "bad --encoding 'latin1' (expected cp437 or utf-8)"},
      {{"--convert-to=ebcdic", "f"}, "bad --convert-to 'ebcdic'"},
      {{"--convert-to=utf-8"}, "--convert-to needs exactly one FILE"},
      {{"--convert-to=utf-8", "a", "b"}, "--convert-to needs exactly one FILE"},
      {{"a", "b"}, "unexpected argument 'b' (one show directory at a time)"},
      {{"--gif-loop"}, "--gif-loop needs --gif"},
      {{"--hold-last-pause", "--png", "p"}, "--hold-last-pause needs --record or --gif"},
      {{"--scale", "2", "--record", "x.cast"}, "--scale and --aspect need --gif or --png"},
      {{"--scale", "9", "--png", "p"}, "bad --scale '9' (expected 1 to 8)"},
      {{"--aspect", "16:9", "--png", "p"}, "bad --aspect '16:9' (expected 4:3)"},
      {{"--title", "x", "--gif", "x.gif"}, "--title needs --record"},
      {{"--max-pause", "2", "--png", "p"}, "--max-pause needs --record or --gif"},
      {{"--max-pause", "0", "--gif", "x.gif"}, "bad --max-pause '0'"},
      {{"--max-pause", "2s", "--gif", "x.gif"}, "bad --max-pause '2s'"},
      {{"-C", "a", "show"}, "unexpected argument 'show' (the directory is given by -C)"},
      {{"--", "a", "--headless"}, "unexpected argument '--headless'"},
      // A byte above 7Fh among short options (the fuzzer's find: it threw out of the parser),
      // and bytes that would be control sequences, shown as \xNN.
      {{"-\xB5-keys"}, "unknown option '-\\xB5'"},
      {{"--\x1B[31m"}, "unknown option '--\\x1B[31m'"},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error)) << shown(c.args);
    EXPECT_NE(error.find(c.says), std::string::npos) << shown(c.args) << ": " << error;
    // The same through the binary: status 2 and one line that starts with "winshow: ".
    Args args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_winshow(args);
    EXPECT_EQ(r.status, 2) << shown(c.args);
    EXPECT_EQ(r.out, "") << shown(c.args);
    EXPECT_EQ(r.err.rfind("winshow: " + error, 0), 0u) << shown(c.args) << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown(c.args) << ": " << r.err;
  }
}

TEST(CommandLine, HelpListsEveryOptionOnALineOfItsOwn) {
  RunResult help = run_winshow({"--help"});
  ASSERT_EQ(help.status, 0);
  const std::vector<std::string> lines = option_lines(help.out);
  const std::string screen = make_temp_dir() + "/screen.bin";
  write_file(screen, std::string(4000, ' '));
  const std::map<std::string, std::string> samples = {
      {"--display", "mono"}, {"--dos-memory", "9"}, {"--keys", "1=a"}, {"--encoding", "utf-8"},
      {"--convert-to", "utf-8"}, {"--screen", screen}, {"--from-pause", "2"}, {"--max-pause", "2"},
      {"--scale", "2"}, {"--aspect", "4:3"}, {"--format", "json"}};
  // Every option that the command line takes, and nothing it does not take.
  const std::set<std::string> wanted = {"--headless", "--directory", "--display", "--encoding",
                                        "--keys",     "--dump",      "--screen",  "--dos-memory",
                                        "--convert-to", "--help",    "--version",
                                        "--record",   "--gif",       "--png",     "--from-pause",
                                        "--step",     "--check",     "--quiet",
                                        "--gif-loop", "--title",     "--max-pause",
                                        "--hold-last-pause", "--scale", "--aspect",
                                        "--html",      "--no-installer", "--format"};
  std::set<std::string> listed;
  for (const std::string& line : lines) {
    const size_t at = line.find("--");
    ASSERT_NE(at, std::string::npos) << line;
    const std::string name = line.substr(at, line.find(' ', at) - at);
    EXPECT_TRUE(listed.insert(name).second) << name << " is listed twice";
    // Each listed option is one the parser knows, with an argument when the line shows one.
    const size_t after = line.find(' ', at);
    const bool takes_argument = after + 1 < line.size() && line[after + 1] != ' ';
    Args args = {name};
    if (takes_argument) args.push_back(samples.count(name) ? samples.at(name) : "x");
    if (name == "--convert-to") args.push_back("FILE");
    // The options of an output go with that output.
    if (name == "--gif-loop" || name == "--max-pause" || name == "--hold-last-pause" ||
        name == "--scale" || name == "--aspect")
      args.insert(args.end(), {"--gif", "x.gif"});
    if (name == "--title") args.insert(args.end(), {"--record", "x.cast"});
    if (name == "--format") args.push_back("--check");
    Options o;
    std::string error;
    EXPECT_TRUE(parse(args, o, error)) << line << ": " << error;
    // The help text of each option is on that one line.
    EXPECT_GT(line.size(), 24u) << line;
    EXPECT_LE(line.size(), 79u) << line;
  }
  EXPECT_EQ(listed, wanted);
  // All of it fits an 80-column terminal.
  std::istringstream all(help.out);
  for (std::string line; std::getline(all, line);) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_NE(help.out.find("-C, --directory SOURCE"), std::string::npos) << help.out;
  // The exit statuses are told, the failed outputs' and the pause never reached among them.
  for (const char* status : {"0 ", "1 ", "2 ", "3 an output (a dump, the cast, the GIF, a picture",
                             "4 the show ended before the --from-pause pause", "130 "})
    EXPECT_NE(help.out.find(status), std::string::npos) << status;
}

TEST(CommandLine, WithoutATerminalItSaysWhichStreamIsNotOne) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "P 0\n");
  struct Case {
    bool tty_in, tty_out;
    std::string message;
  } cases[] = {
      {false, false, "winshow: standard input and output are not terminals; use --headless"},
      {true, false, "winshow: standard output is not a terminal; use --headless"},
      {false, true, "winshow: standard input is not a terminal; use --headless"},
  };
  for (const Case& c : cases) {
    TtyRun run;
    run.argv = {winshow_binary(), "-C", dir};
    run.tty_in = c.tty_in;
    run.tty_out = c.tty_out;
    run.env = {"TERM=xterm"};
    TtyResult r = run_with_tty(run);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.terminal, "") << c.message;
  }
}
