// The headless host: a virtual clock, keys given per pause, and screen dumps.
//
// The clock starts at 12:00:00.50 and moves on by clock_step_us at every moment the PC lets time
// pass (reads of the clock, the tick count, the key status and the adapter status), so every
// run is deterministic. When the PC says it will only poll until some time (a polled wait), no key
// can arrive before then — keys come only when a pause begins — so the clock skips at once the
// rounds of polling that could only see the same again: every reading after the skip happens at
// the same virtual time, and sees the same, as if the clock had stepped all the way. Pauses and
// retrace waits thus take their virtual time in a few steps. When pause N begins, the keys given
// for N become available, and page 0 is written to DUMP/NNNN.bin; at the end page 0 goes to
// DUMP/exit.bin and the exit status to DUMP/exit.txt. Each dump is written whole under a temporary
// name in the dump folder (opened once) and renamed into place, never through a link in its way
// (host/tables/whole_file.h). When a dump file cannot be written the show still plays to its
// end, and the program then ends with dump_failed_status. The installer
// gets no terminal: its standard input is /dev/null, as nobody watches a headless run.
// From a chosen first shown pause on (--from-pause), only that pause and the later ones are
// dumped; the earlier ones run exactly as in a full run, unseen.
//
// With catch_signals, a signal that would end the program (SIGINT, SIGTERM, SIGHUP, the
// real-time ones...) is only noted by its handler; the host acts on it the next time time passes,
// at once while it waits for the installer (whose group gets the signal too), and at the end of
// the show at the latest: what watches the show (on_leaving) is finished, the exit dump is
// written with 128 + the signal, and the program ends by that signal. Meanwhile the host says a
// way out waits, so that an output's long work stops short. A crash signal kills the
// installer's group at once and takes its course (host/system/ending_signals.h). The SIGPIPE of
// a write into a pipe nobody reads (--gif - | head -c 10) is not such a signal: that write
// fails, and is told as any failed write.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/system/directory_drive.h"
#include "host/system/show_file.h"
#include "host/tables/whole_file.h"

constexpr uint64_t headless_start_us = 43200500000ull;  // 12:00:00.50
constexpr uint64_t clock_step_us = 10;
constexpr int dump_failed_status = output_failed_status;  // a dump could not be written

struct HeadlessConfig {
  std::shared_ptr<const Drive> drive = open_directory_drive(".");  // the show's drive C:
  std::map<int, std::vector<uint16_t>> keys;
  std::string dump_dir;  // empty: no dumps
  ShowEncoding encoding = ShowEncoding::cp437;  // how the show file is stored
  // Pauses before this one are not shown: no dump is written for them (later dumps keep their
  // numbers). The clock and the keys run as in a full run, so the PC does the same throughout.
  int first_shown_pause = 1;
  uint64_t start_us = headless_start_us;  // the time of day the clock starts at (for tests)
  // Standard output carries a recording (--record - or --gif -): what the show writes there (the
  // bad-handle report, the installer's output) goes to standard error instead.
  bool stdout_taken = false;
  bool quiet = false;  // no notes after the show on standard error (what went wrong stays told by the status)
  bool catch_signals = false;  // end by a signal only after finishing the outputs and dumps
};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(HeadlessConfig config);

  void powered_on(const VideoView& view) override;
  uint64_t time_passes() override;
  int poll_key() override;
  // A counted wait is counted off; a polled one skips the rounds that could only read the same.
  uint64_t wait(const Wait& wait) override;
  void pause_begins(int number) override;
  HostFile read_file(const std::string& name) override;
  HostRead read_file_pieces(const std::string& name, const FilePieces& take) override;
  int run_program(const std::string& name, const std::vector<std::string>& args) override;
  void write_stdout(const std::string& text) override;
  void output_failed() override { output_failed_ = true; }
  void on_leaving(Leaving leaving) override { leaving_ = std::move(leaving); }
  bool way_out_waiting() override;
  [[noreturn]] void finish(int status) override;

  // Writes the dump files for the end of the program without exiting (finish uses it).
  void write_exit_dump(int status);

  // The virtual time of day now, in microseconds since midnight.
  uint64_t now_us() const { return now_us_; }

  // The screen the PC showed at power-on (and shows since).
  const VideoView& view() const { return view_; }

  // Whether pause NUMBER (from 1) is shown: it is the first shown pause or a later one.
  bool pause_shown(int number) const { return number >= config_.first_shown_pause; }

  // The first pause that is shown (the config's first_shown_pause).
  int first_shown_pause() const { return config_.first_shown_pause; }

  // Adds KEY to the keys waiting for the PC (for tests).
  void type_key(uint16_t key) { pending_.push_back(key); }

 private:
  void write_file(const std::string& name, const void* data, size_t size);
  uint64_t count_off(uint64_t count, uint64_t before_tod_us);
  void skip_rounds(uint64_t tod_us, uint64_t reads_per_round);
  // Runs the installer PATH with ARGS and waits, acting at once on a signal that comes meanwhile.
  int run_watched(const std::string& path, const std::vector<std::string>& args);
  // Acts on a signal that was caught, if any (it ends the program).
  void take_signal();
  [[noreturn]] void leave_for_signal(int sig);

  HeadlessConfig config_;
  OutputFolder dump_folder_;  // opened at the first dump
  VideoView view_;
  uint64_t now_us_ = headless_start_us;
  std::deque<uint16_t> pending_;
  uint64_t reads_ = 0;                   // readings of the clock so far
  uint64_t reads_at_idle_ = 0;           // ... at the last idle call
  uint64_t idle_deadline_ = no_deadline;  // the deadline of the last idle call
  int dumps_ = 0;
  int pauses_ = 0;  // pauses begun so far
  bool dump_failed_ = false;
  bool output_failed_ = false;
  Leaving leaving_;
};
