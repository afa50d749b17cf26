// The headless host: a virtual clock, keys given per pause, and screen dumps.
//
// The clock starts at 12:00:00.50 and moves on by clock_step_us at every moment the PC lets time
// pass (reads of the clock, the tick count, the key status and the adapter status), so every
// run is deterministic and pauses take their virtual time at once. When pause N begins, the keys
// given for N become available, and page 0 is written to DUMP/NNNN.bin; at the end page 0 goes to
// DUMP/exit.bin and the exit status to DUMP/exit.txt. When a dump file cannot be written the
// show still plays to its end, and the program then ends with dump_failed_status. The installer
// gets no terminal: its standard input is /dev/null, as nobody watches a headless run.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/host_files.h"

constexpr uint64_t headless_start_us = 43200500000ull;  // 12:00:00.50
constexpr uint64_t clock_step_us = 10;
constexpr int dump_failed_status = 3;  // the exit status when a dump could not be written

struct HeadlessConfig {
  std::string dir = ".";
  std::map<int, std::vector<uint16_t>> keys;
  std::string dump_dir;  // empty: no dumps
  ShowEncoding encoding = ShowEncoding::cp437;  // how the show file is stored
};

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(HeadlessConfig config);

  uint64_t time_passes(const VideoView& view) override;
  int poll_key(bool may_wait) override;
  void pause_begins(int number, const VideoView& view) override;
  HostFile read_file(const std::string& name) override;
  int run_program(const std::string& name, const std::vector<std::string>& args,
                  const VideoView& view) override;
  void write_stdout(const std::string& text) override;
  [[noreturn]] void finish(int status, const VideoView& view) override;

  // Writes the dump files for the end of the program without exiting (finish uses it).
  void write_exit_dump(int status, const VideoView& view);

  // The virtual time of day now, in microseconds since midnight.
  uint64_t now_us() const { return now_us_; }

  // Adds KEY to the keys waiting for the PC (for tests).
  void type_key(uint16_t key) { pending_.push_back(key); }

 private:
  void write_file(const std::string& name, const void* data, size_t size);

  HeadlessConfig config_;
  uint64_t now_us_ = headless_start_us;
  std::deque<uint16_t> pending_;
  int dumps_ = 0;
  bool dump_failed_ = false;
};
