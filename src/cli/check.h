// `winshow --check`: the show played headless, and what it did not do told as diagnostics.
//
// The show runs on the headless host's virtual clock with no screen shown and no keys, so every
// pause runs out; the installer is only looked for, never started. The notices of the player and
// the window manager (screen/notice.h) become one diagnostic each, in the form compilers use,
// on standard output:
//   install.win:LINE:COLUMN: warning: MESSAGE
//   install.win:LINE:COLUMN: error: MESSAGE      (the show ends there: a bad window handle)
// with LINE and COLUMN as an editor counts them (from 1), sorted by place, then a summary line
// ("install.win: 2 warnings, 1 error" or "install.win: no problems found"). Exit status: 0 when
// nothing was found, 1 when something was, 2 when there is no script.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/machine.h"

// How a check reads the show and reports.
struct CheckOptions {
  ShowEncoding encoding = ShowEncoding::cp437;  // how install.win is stored
  bool json = false;  // one JSON object a finding, a line each, and no summary
};

// One diagnostic.
struct Finding {
  int64_t line = 1, column = 1;  // as an editor counts them, from 1
  bool error = false;
  std::string message;
  int entry = -1;  // the line table entry it belongs to, -1 none
};

// Starts taking notices for a check of the show on DRIVE: installs the sink, forgets earlier
// ones.
void check_begin(std::shared_ptr<const Drive> drive);

// Stops taking notices (the sink is removed).
void check_end();

// What the check has found so far, in the order found.
const std::vector<Finding>& check_findings();

// The diagnostics and the summary line, as --check prints them, for the script FILE (the path
// an editor opens); with JSON, one object a finding instead, and no summary.
std::string check_report(const std::string& file = "install.win", bool json = false);

// The host of a check: headless, quiet, never starts a program; at the end it prints the report
// and exits with the check's status.
class CheckHost : public HeadlessHost {
 public:
  // A check of the show on DRIVE, which messages call NAMED (the directory as given).
  CheckHost(std::shared_ptr<const Drive> drive, std::string named, CheckOptions options = {});
  int run_program(const std::string& name, const std::vector<std::string>& args) override;
  void write_stdout(const std::string& text) override;
  [[noreturn]] void finish(int status) override;

 private:
  std::shared_ptr<const Drive> drive_;
  std::string named_;
  CheckOptions options_;
};

// Runs the check of the show on DRIVE (called NAMED in messages) on a PC built from CONFIG; does
// not return.
[[noreturn]] void run_check(std::shared_ptr<const Drive> drive, const std::string& named,
                            const PcConfig& config, const CheckOptions& options = {});

// The path of the show's script in the directory NAMED as the drive stores its name
// ("upper/INSTALL.WIN"; the name alone for "."), and, when it cannot be checked (none, a
// directory, not a regular file, unreadable), the line that says why in WHY.
std::string check_script_path(const Drive& drive, const std::string& named, std::string& why);
