// A check never changes what playback does: every golden show, played in a child process with
// the checker's notice sink installed, leaves exactly the reviewed dumps, exit status and output
// of expected/<display>/ — and the notices it took are the findings of `winshow --check`.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/check.h"
#include "cli/options.h"
#include "host/headless/headless_host.h"
#include "platform/machine.h"
#include "player/player.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"

namespace fs = std::filesystem;

namespace {
// A headless host that, at the end, leaves the check's report beside the dumps. It ends as the
// headless host does, but without the exit handlers of the test process (they would remove the
// test's scratch directories).
class ReportingHost : public HeadlessHost {
 public:
  ReportingHost(HeadlessConfig config, std::string report) : HeadlessHost(std::move(config)), report_(std::move(report)) {}
  [[noreturn]] void finish(int status) override {
    ::write_file(report_, check_report());
    write_exit_dump(status);
    std::fflush(stdout);
    _exit(status);
  }

 private:
  std::string report_;
};

// Plays SHOW on DISPLAY in a child process, as `winshow --headless --dump OUT` would but with
// the notices taken; standard output goes to OUT/stdout.txt, the report to REPORT. Gives the
// child's exit status.
int play_noticed(const fs::path& folder, const std::string& display, const std::string& out,
                 const std::string& report) {
  std::vector<std::string> argv = {"winshow", "--headless", "--display", display, "--dump", out, "-C", folder.string()};
  const std::string keys = trimmed(read_file((folder / "keys").string()));
  if (!keys.empty()) argv.insert(argv.end(), {"--keys", keys});
  std::istringstream extra(read_file((folder / "args").string()));
  for (std::string a; extra >> a;) argv.push_back(a);
  fs::create_directories(out);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen((out + "/stdout.txt").c_str(), "w", stdout)) _exit(120);
    Options o;
    std::string error;
    if (!parse_options(argv, o, error)) _exit(121);
    PcConfig pc;
    pc.display = display == "cga" ? Display::cga : display == "mono" ? Display::mono
               : display == "bw" ? Display::bw : Display::ega;
    pc.dos_paragraphs = uint16_t(o.dos_paragraphs);
    reset_system();
    static ReportingHost host(HeadlessConfig{open_directory_drive(o.dir), o.keys, o.dump_dir}, report);
    check_begin(open_directory_drive(o.dir));
    pc_start(&host, pc);
    player_main();
    end_program(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GoldenNoticed, EveryShowLeavesItsReviewedDumpsWithTheNoticesTaken) {
  const std::vector<std::string> shows = golden_show_names();
  ASSERT_FALSE(shows.empty());
  int with_findings = 0;
  for (const std::string& show : shows) {
    const fs::path folder = fs::path(golden_shows_dir()) / show;
    for (const char* display : {"ega", "cga", "mono", "bw"}) {
      const std::string where = show + "/" + display;
      const fs::path expected = folder / "expected" / display;
      const std::string scratch = make_temp_dir(), out = scratch + "/dump", report = scratch + "/report";
      const int status = play_noticed(folder, display, out, report);
      ASSERT_NE(status, -1) << where;
      EXPECT_EQ(std::to_string(status) + "\n", read_file((expected / "exit.txt").string())) << where;
      EXPECT_EQ(file_names_in(expected), file_names_in(out)) << where;
      for (const std::string& name : file_names_in(expected)) {
        const std::string e = (expected / name).string(), a = out + "/" + name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".bin")
          EXPECT_TRUE(same_screen(read_page(e), read_page(a))) << where << "/" << name;
        else
          EXPECT_EQ(read_file(e), read_file(a)) << where << "/" << name;
      }
      // The sink was really there: the show's notices became the check's report, which (for a
      // show without keys, which a check has none of) is what --check prints.
      const std::string noticed = read_file(report);
      EXPECT_NE(noticed.find("install.win: "), std::string::npos) << where;
      if (noticed.find("no problems found") == std::string::npos) ++with_findings;
      if (!fs::exists(folder / "keys")) {
        const RunResult r = run_winshow({"--check", "--display", display, "-C", folder.string()});
        std::string out = r.out;  // the script named by its path
        const std::string prefix = folder.string() + "/";
        for (size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at)) out.erase(at, prefix.size());
        EXPECT_EQ(noticed, out) << where;
      }
    }
  }
  EXPECT_GT(with_findings, 0);
}
}  // namespace
