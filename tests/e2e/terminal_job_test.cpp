// The whole job on every way out: winshow started by a wrapper (`sh -c`, a script's loop) stops
// and breaks off with it, as the terminal's own Ctrl-Z and Ctrl-C would stop and break the whole
// foreground job; a SIGINT or SIGQUIT that a supervisor sends while the installer runs ends
// the job rather than being taken for a key typed at the installer; and whatever signal ends
// winshow, a crash signal or a real-time one too, ends the installer's whole group with it.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/tmux_pane.h"
#include "support/run_winshow.h"

namespace {
// The run state of process PID ('S', 'T' stopped...; '?' when it is gone).
char state_of(int pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// The first child of PID, or 0.
int first_child(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = 0;
  in >> child;
  return child;
}

// The shell has its prompt again on the normal screen, last.
bool prompt_last(TmuxPane& pane) {
  if (pane.format("#{alternate_on}") != "0") return false;
  std::string text = pane.text();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.size() >= 7 && text.compare(text.size() - 7, 7, "PROMPT$") == 0;
}

std::string show_with_a_long_pause() {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "B \xb1,1,9\nOA 0,5,10,40,5,1,15,1,14,0,0\nLAC 1,waiting\nP 600\n");
  return dir;
}
}  // namespace

TEST(TerminalJob, CtrlZUnderShCStopsTheWholeJobAndFgBringsItBack) {
  // Before: winshow stopped alone; sh went on waiting for it and the shell never got its prompt.
  if (TmuxPane::missing()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = show_with_a_long_pause();
  TmuxPane pane(80, 25);
  pane.run("sh -c '" + std::string(WINSHOW_BINARY) + " -C " + dir + "; echo after >" + dir + "/after'");
  ASSERT_TRUE(pane.wait_for_text("waiting")) << pane.text();
  const int sh = pane.foreground_pid();
  ASSERT_GT(sh, 0);
  const int winshow = first_child(sh);
  ASSERT_GT(winshow, 0);
  pane.keys("C-z");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_last(pane); }, 3.0))
      << "the shell did not get the terminal back\n" << pane.text();
  EXPECT_EQ(state_of(sh), 'T');
  EXPECT_EQ(state_of(winshow), 'T');
  pane.run("fg");
  EXPECT_TRUE(pane.wait_for_text("waiting")) << "fg brought the show back\n" << pane.text();
  EXPECT_TRUE(TmuxPane::wait_for([&] { return state_of(winshow) != 'T'; }));
  pane.keys("Escape");
  EXPECT_EQ(wait_for_file(dir + "/after", 10.0), "after\n");
}

TEST(TerminalJob, CtrlCUnderShCEndsTheScriptsLoopToo) {
  // Before: winshow ended by SIGINT alone, and the script's loop started it again.
  if (TmuxPane::missing()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = show_with_a_long_pause();
  TmuxPane pane(80, 25);
  pane.run("sh -c 'while true; do " + std::string(WINSHOW_BINARY) + " -C " + dir + "; echo again >>" +
           dir + "/runs; done'");
  ASSERT_TRUE(pane.wait_for_text("waiting")) << pane.text();
  pane.keys("C-c");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_last(pane); }, 3.0))
      << "the loop went on\n" << pane.text();
  EXPECT_EQ(read_file(dir + "/runs"), "") << "the loop ran winshow again";
  std::remove((dir + "/status").c_str());
  pane.run("echo $? >" + dir + "/status");
  EXPECT_EQ(wait_for_file(dir + "/status"), "130\n");
}

class TerminalSupervisor : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSupervisor, AnInterruptSentWhileTheInstallerRunsEndsTheJob) {
  // Before: the SIGINT or SIGQUIT was taken for a key typed at the installer and forgotten, and
  // winshow waited on for an installer that never ends.
  if (TmuxPane::missing()) GTEST_SKIP() << "tmux is not installed";
  const int sig = GetParam();
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "B \xb1,1,9\nP 0\n*\nB #,1,14\nP 0\n");
  write_file(dir + "/install.exe", "#!/bin/sh\necho $$ >" + dir + "/installer\nexec sleep 600\n");
  chmod((dir + "/install.exe").c_str(), 0755);
  TmuxPane pane(80, 25);
  pane.run("(" + std::string(WINSHOW_BINARY) + " -C " + dir + " 2>" + dir +
           "/err; echo $? >" + dir + "/status)");
  ASSERT_NE(wait_for_file(dir + "/installer", 10.0), "") << "the installer did not start";
  const int installer = std::stoi(read_file(dir + "/installer"));
  const int winshow = first_child(pane.foreground_pid());
  ASSERT_GT(winshow, 0);
  kill(winshow, sig);
  EXPECT_EQ(wait_for_file(dir + "/status", 5.0), std::to_string(128 + sig) + "\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return state_of(installer) == '?' || state_of(installer) == 'Z'; }, 3.0))
      << "the installer outlived winshow";
  if (state_of(installer) != '?') kill(installer, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSupervisor, ::testing::Values(SIGINT, SIGQUIT),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

namespace {
// The pids of the processes whose process group is GROUP.
// Processes end while /proc is listed: an entry that is gone is passed over, never an error.
std::vector<int> processes_of_group(int group) {
  std::vector<int> pids;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const std::string stat = read_file("/proc/" + name + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    // After the name: state, ppid, pgrp.
    std::istringstream fields(stat.substr(paren + 2));
    std::string state;
    int ppid = 0, pgrp = 0;
    fields >> state >> ppid >> pgrp;
    if (pgrp == group && state != "Z") pids.push_back(std::stoi(name));
  }
  return pids;
}

struct InstallerCase {
  const char* name;
  const char* body;  // the installer's shell lines; it writes its pid to DIR/installer first
  bool headless;
  int sig = SIGTERM;  // what winshow is sent
};

// A crash signal: the group is killed from the handler, with no time given to end.
bool is_crash(int sig) { return sig == SIGSEGV || sig == SIGABRT || sig == SIGBUS; }

// The crashes that AddressSanitizer's handler reports, ending the program with status 1.
bool sanitizer_reports(int sig) {
#ifdef __SANITIZE_ADDRESS__
  return sig == SIGSEGV || sig == SIGBUS;
#else
  (void)sig;
  return false;
#endif
}

void PrintTo(const InstallerCase& c, std::ostream* os) { *os << c.name; }

// Ends, however the test ends, what it started: winshow and the installer's group. Without it a
// test that fails early leaves the installer's "sleep 600" holding the test runner's output.
struct KillOnExit {
  int winshow = 0;
  std::string installer_file;
  ~KillOnExit() {
    if (winshow > 0 && kill(winshow, SIGKILL) == 0) waitpid(winshow, nullptr, 0);
    const std::string pid = read_file(installer_file);
    if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) return;
    const int group = getpgid(std::stoi(pid));
    if (group > 1 && group != getpgrp()) kill(-group, SIGKILL);
  }
};
}  // namespace

class InstallerEnds : public ::testing::TestWithParam<InstallerCase> {};

TEST_P(InstallerEnds, ASignalEndsTheInstallerAndAllItStartedWithinTwoSeconds) {
  // Before: only the installer's pid was signalled and winshow left at once: its children went
  // on, and an installer that ignores SIGTERM kept running. A crash passed on only SIGTERM at
  // the terminal and nothing headless, and a real-time signal ended winshow headless at once.
  const InstallerCase c = GetParam();
  if (!c.headless && TmuxPane::missing()) GTEST_SKIP() << "tmux is not installed";
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "B \xb1,1,9\nP 0\n*\nB #,1,14\nP 0\n");
  write_file(dir + "/install.exe", "#!/bin/sh\necho $$ >" + dir + "/installer\n" + c.body + "\n");
  chmod((dir + "/install.exe").c_str(), 0755);
  std::unique_ptr<TmuxPane> pane;
  int winshow = 0;
  KillOnExit started;  // winshow: set while it is a child of ours not yet waited for
  started.installer_file = dir + "/installer";
  if (c.headless) {
    winshow = fork();
    if (winshow == 0) {
      setpgid(0, 0);
      const rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      execl(WINSHOW_BINARY, WINSHOW_BINARY, "--headless", "-C", dir.c_str(), (char*)nullptr);
      _exit(127);
    }
    started.winshow = winshow;
  } else {
    pane = std::make_unique<TmuxPane>(80, 25);
    pane->run("ulimit -c 0; (" + std::string(WINSHOW_BINARY) + " -C " + dir + " 2>" + dir + "/err; echo $? >" +
              dir + "/status)");
  }
  ASSERT_NE(wait_for_file(dir + "/installer", 10.0), "") << "the installer did not start";
  TmuxPane::wait_for([] { return false; }, 0.3);  // its children start
  const int installer = std::stoi(read_file(dir + "/installer"));
  if (!c.headless) winshow = first_child(pane->foreground_pid());
  ASSERT_GT(winshow, 0);
  ASSERT_GE(processes_of_group(installer).size() + (getpgid(installer) == installer ? 0 : 1), 1u);
  const int group = getpgid(installer);
  const auto start = std::chrono::steady_clock::now();
  kill(winshow, c.sig);
  const bool reported = sanitizer_reports(c.sig);
  if (c.headless) {
    int status = 0;
    waitpid(winshow, &status, 0);
    started.winshow = 0;
    EXPECT_TRUE(reported ? WIFEXITED(status) && WEXITSTATUS(status) == 1
                         : WIFSIGNALED(status) && WTERMSIG(status) == c.sig)
        << "status " << status;
  } else {
    EXPECT_EQ(wait_for_file(dir + "/status", 5.0), std::to_string(reported ? 1 : 128 + c.sig) + "\n");
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // 2 s of grace, then SIGKILL; slack for a loaded machine. A crash gives no grace.
  EXPECT_LT(took, is_crash(c.sig) ? 2.0 : 5.0) << "the wait was not bounded";
  // Nothing of the installer's group is left, its children and a SIGTERM-proof one included:
  // at once when winshow waited for it, within moments of a crash's SIGKILL.
  if (group > 1 && is_crash(c.sig))
    TmuxPane::wait_for([&] { return processes_of_group(group).empty(); }, 2.0);
  const std::vector<int> left = group > 1 ? processes_of_group(group) : std::vector<int>{};
  std::string names;
  for (int pid : left) names += " " + std::to_string(pid);
  EXPECT_TRUE(left.empty() || group == getpgrp()) << "left running:" << names;
  EXPECT_NE(group, getpgrp()) << "the installer ran in the test's own group";
  for (int pid : left) kill(pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(
    Installers, InstallerEnds,
    ::testing::Values(
        InstallerCase{"with_children", "sleep 600 & sleep 600 & wait", false},
        InstallerCase{"ignoring_sigterm", "trap '' TERM\nwhile :; do sleep 1; done", false},
        InstallerCase{"headless_with_children", "sleep 600 & sleep 600 & wait", true},
        InstallerCase{"headless_ignoring_sigterm", "trap '' TERM\nwhile :; do sleep 1; done", true},
        InstallerCase{"crash_ignoring_sigterm", "trap '' TERM\nwhile :; do sleep 1; done", false, SIGSEGV},
        InstallerCase{"realtime_ignoring_sigterm", "trap '' TERM\nwhile :; do sleep 1; done", false,
                      SIGRTMIN + 1},
        InstallerCase{"headless_crash_ignoring_sigterm", "trap '' TERM\nwhile :; do sleep 1; done", true,
                      SIGSEGV},
        InstallerCase{"headless_abort_ignoring_sigterm", "trap '' TERM\nwhile :; do sleep 1; done", true,
                      SIGABRT},
        InstallerCase{"headless_realtime_ignoring_sigterm", "trap '' TERM\nwhile :; do sleep 1; done", true,
                      SIGRTMIN + 1},
        InstallerCase{"headless_stkflt_ignoring_sigterm", "trap '' TERM\nwhile :; do sleep 1; done", true,
                      SIGSTKFLT}),
    [](const auto& p) { return std::string(p.param.name); });
