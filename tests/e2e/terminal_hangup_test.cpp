// A terminal that goes away while winshow runs on it, with SIGHUP ignored as under nohup: winshow
// notices the dead terminal itself and ends at once as for a hang-up, instead of running on.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "support/tmux_pane.h"
#include "support/run_winshow.h"

namespace {
// The state letter of process PID ('Z' for a zombie), or 0 when there is no such process.
char process_state(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}
}  // namespace

struct HangUpCase {
  const char* name;
  const char* args;
  std::string script;
};

void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }

// Many windows opened and closed on the CGA, which draws them in step with its retrace.
std::string long_cga_drawing() {
  std::string s = "OA 0,19,5,30,5,1,15,1,14,0,0\n";
  for (char w = 'B'; w <= 'Y'; ++w)
    s += std::string("O") + w + " 500,3,9,58,15,7,0,7,1,0,0\nC" + w + "\n";
  return s + "P 30\n";
}

class TerminalHangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(TerminalHangUp, AClosedTerminalEndsTheShowEvenWithSighupIgnored) {
  if (TmuxPane::missing())
    GTEST_SKIP() << "tmux is not installed, so there is no terminal to close";
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", GetParam().script);
  auto pane = std::make_unique<TmuxPane>(80, 25);
  // The subshell ignores SIGHUP for winshow and itself, so it outlives the terminal to write the
  // status.
  pane->run("(trap '' HUP; " + std::string(WINSHOW_BINARY) + " " + GetParam().args + " -C " + dir +
            " 2>/dev/null; echo $? >" + dir + "/status)");
  // The show has begun (in the middle of its drawing, or at its pause).
  ASSERT_TRUE(TmuxPane::wait_for([&] { return pane->format("#{alternate_on}") == "1"; }))
      << pane->text();
  if (GetParam().script.find("Still here") != std::string::npos) {
    ASSERT_TRUE(
        TmuxPane::wait_for([&] { return pane->text().find("Still here") != std::string::npos; }));
  }
  const int subshell = pane->foreground_pid();
  ASSERT_GT(subshell, 0);
  pane.reset();  // the tmux server goes, and the terminal with it
  EXPECT_EQ(wait_for_file(dir + "/status", 3.0), "129\n") << "ended as for a hang-up";
  EXPECT_TRUE(TmuxPane::wait_for(
      [&] {
        const char st = process_state(subshell);
        return st == 0 || st == 'Z';
      },
      3.0));
}

INSTANTIATE_TEST_SUITE_P(
    E2e, TerminalHangUp,
    ::testing::Values(HangUpCase{"InAPause", "",
                                 "OA 0,5,5,30,5,1,15,1,14,0,0\nLAC 2,Still here\nP 30\n"},
                      HangUpCase{"WhileTheCgaDraws", "--display cga", long_cga_drawing()}),
    [](const auto& p) { return std::string(p.param.name); });
