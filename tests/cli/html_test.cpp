// --html: the page that winshow writes, read back as a file (the browser tests of tests/web play
// it): what it carries of the show (the bytes the PC read, converted when the show is UTF-8), the
// show's name made safe for HTML and for a script, what it never does (run the installer), and
// the refusals (a path that cannot be written, options that a page cannot use), each with status
// 2 and a message. The page is written as every other file (a link in its way, the show's own
// files, a full disk): safe_files_test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/html_page.h"
#include "cli/run_with_tty.h"
#include "support/run_winshow.h"

namespace {
struct EscapeCase {
  std::string text, html, json;
};

TEST(HtmlPage, TextIsEscapedForHtmlAndForAScript) {
  const EscapeCase cases[] = {
      {"Setup", "Setup", "\"Setup\""},
      {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#39;", "\"\\u003Cb\\u003E\\u0026\\\"'\""},
      {"</script><!--", "&lt;/script&gt;&lt;!--", "\"\\u003C/script\\u003E\\u003C!--\""},
      {"a\\b\n\x1b[2J", "a\\b\xEF\xBF\xBD\xEF\xBF\xBD[2J", "\"a\\\\b\\u000A\\u001B[2J\""},
      // UTF-8 is kept; bytes that are not UTF-8 (Latin-1, an overlong slash, a lone
      // continuation byte) become U+FFFD.
      {"Caf\xC3\xA9 \xE2\x95\x94", "Caf\xC3\xA9 \xE2\x95\x94", "\"Caf\xC3\xA9 \xE2\x95\x94\""},
      {"Caf\xE9", "Caf\xEF\xBF\xBD", "\"Caf\xEF\xBF\xBD\""},
      {"\xC0\xAF\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xE2\x80\xA8", "\xE2\x80\xA8", "\"\\u2028\""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(html_text(c.text), c.html) << c.text;
    EXPECT_EQ(json_string(c.text), c.json) << c.text;
  }
}

TEST(HtmlPage, Base64IsRfc4648) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\0\xFF\xFE", 3), "AP/+"}};
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(base64({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), text) << text;
}

std::string from_base64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const size_t v = digits.find(c);
    if (v == std::string::npos) break;
    bits = bits << 6 | uint32_t(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out += char(bits >> count & 0xFF);
    }
  }
  return out;
}

// The value of the JSON member "KEY":"..." of the show in PAGE (a string without escapes).
std::string show_member(const std::string& page, const std::string& key) {
  const std::string mark = "\"" + key + "\":\"";
  const size_t at = page.find(mark);
  if (at == std::string::npos) return "<no " + key + ">";
  const size_t from = at + mark.size();
  return page.substr(from, page.find('"', from) - from);
}

class HtmlPageRun : public ::testing::Test {
 protected:
  std::string dir = make_temp_dir();
  std::string show = dir + "/Show <b>&";
  std::string page = dir + "/page.html";

  void SetUp() override { ASSERT_EQ(mkdir(show.c_str(), 0755), 0); }
};

TEST_F(HtmlPageRun, CarriesTheShowAsThePcReadsItAndItsNameEscaped) {
  // A UTF-8 show: the page carries its CP437 bytes, as the PC read them.
  write_file(show + "/INSTALL.WIN", "B \xE2\x96\x92,1,7\nP 3\nP 0\n");
  RunResult r = run_winshow({"--html", page, "-C", show, "--encoding", "utf-8", "--display", "mono"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string html = read_file(page);
  EXPECT_EQ(from_base64(show_member(html, "data")), "B \xB1,1,7\nP 3\nP 0\n");
  EXPECT_EQ(from_base64(show_member(html, "font")).size(), 4096u);
  EXPECT_NE(html.find("\"display\":\"mono\""), std::string::npos);
  EXPECT_NE(html.find("\"pauses\":2,"), std::string::npos);
  EXPECT_NE(html.find("<h1>Show &lt;b&gt;&amp;</h1>"), std::string::npos);
  EXPECT_NE(html.find("\"name\":\"Show \\u003Cb\\u003E\\u0026\""), std::string::npos);
  EXPECT_NE(html.find("2 pauses, about 2.5 s"), std::string::npos);
  // Self-contained: no script or style is fetched, nothing names a place on the network.
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_EQ(html.find(" href="), std::string::npos);
  EXPECT_EQ(html.find("http://"), std::string::npos);
  EXPECT_EQ(html.find("https://"), std::string::npos);
  // No mark of the template is left, and nothing beside the page.
  EXPECT_EQ(html.find("@SHOW@"), std::string::npos);
  EXPECT_EQ(html.find("@PLAYER@"), std::string::npos);
  EXPECT_EQ(html.find("@NAME@"), std::string::npos);
  EXPECT_EQ(file_names_in(dir), (std::set<std::string>{"Show <b>&", "page.html"}));
  // A show of an ASCII name makes an ASCII page: one character beyond Latin-1 anywhere, and the
  // browser holds the whole page in two bytes a character and reads it slower.
  const auto wide = std::find_if(html.begin(), html.end(), [](char c) { return c & 0x80; });
  EXPECT_TRUE(wide == html.end()) << "not ASCII at: "
                                  << std::string(wide - std::min<ptrdiff_t>(wide - html.begin(), 40), wide);
}

TEST_F(HtmlPageRun, RunsNoInstaller) {
  write_file(show + "/install.win", "P 0\n*\nP 0\n");
  write_file(show + "/install.exe", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
  ASSERT_EQ(chmod((show + "/install.exe").c_str(), 0755), 0);
  RunResult r = run_winshow({"--html", page, "-C", show});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(file_names_in(show).count("ran")) << "the installer ran";
  EXPECT_NE(read_file(page).find("<!DOCTYPE html>"), std::string::npos);
}

// "-" is standard output, as for --record and --gif: the same bytes as the file, and no file
// named "-" in the working directory. The page's run is headless, so a terminal on standard
// output gets the page as well.
TEST_F(HtmlPageRun, ADashIsStandardOutput) {
  write_file(show + "/install.win", "B #,1,14\nP 2\nP 0\n");
  ASSERT_EQ(run_winshow({"--html", page, "-C", show}).status, 0);
  const std::string expected = read_file(page);
  ASSERT_NE(expected.find("<!DOCTYPE html>"), std::string::npos);
  const std::string work = make_temp_dir();
  TtyRun to_file{{winshow_binary(), "--html", "-", "-C", show}};
  to_file.cwd = work;
  const TtyResult piped = run_with_tty(to_file);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_TRUE(piped.out == expected) << "standard output is not the page (" << piped.out.size()
                                     << " bytes, the page " << expected.size() << ")";
  TtyRun to_terminal = to_file;
  to_terminal.tty_out = true;
  const TtyResult shown = run_with_tty(to_terminal);
  EXPECT_FALSE(shown.hung);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.terminal.find("<!DOCTYPE html>"), std::string::npos);
  EXPECT_EQ(file_names_in(work), std::set<std::string>{}) << "a file was written for \"-\"";
}

struct RefusalCase {
  std::vector<std::string> args;  // after --html PAGE -C SHOW
  std::string page;               // the page's path, relative to the scratch directory
  std::string message;            // what standard error must hold
};

TEST_F(HtmlPageRun, RefusesWhatCannotBeWrittenOrPlayedInAPage) {
  write_file(show + "/install.win", "P 0\n");
  const RefusalCase cases[] = {
      {{}, "missing/page.html", "winshow: cannot write " + dir + "/missing/page.html: No such file or directory\n"},
      {{}, ".", "winshow: cannot write " + dir + "/.: Is a directory\n"},
      {{"--headless"}, "page.html", "--html takes only -C, --display, --encoding, --from-pause and --quiet"},
      {{"--gif", "x.gif"}, "page.html", "--html takes only"},
      {{"--dos-memory", "100"}, "page.html", "--html takes only"},
  };
  for (const RefusalCase& c : cases) {
    std::vector<std::string> args = {"--html", dir + "/" + c.page, "-C", show};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_winshow(args);
    EXPECT_EQ(r.status, 2) << c.page;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(file_names_in(dir), (std::set<std::string>{"Show <b>&"})) << c.page;
  }
}
}  // namespace
