// The headless host: deterministic time, scripted keys, dumps of page 0.
#include "host/headless_host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/host_files.h"

// Drives the PC from fixed inputs: the clock moves only when time_passes is called, and poll_key
// takes from a queue that pause_begins fills with the configured keys. Files and programs go
// through the functions shared with the other host, which hold their messages back. finish must
// come last: it writes the exit dump, prints those messages and leaves the process.
HeadlessHost::HeadlessHost(HeadlessConfig config) : config_(std::move(config)) {}

uint64_t HeadlessHost::time_passes(const VideoView&) {
  now_us_ += clock_step_us;
  // One subtraction is enough because a step is only 10 microseconds: 86399999990 + 10 becomes 0.
  if (now_us_ >= 86400000000ull) now_us_ -= 86400000000ull;  // midnight
  return now_us_;
}

int HeadlessHost::poll_key(bool) {
  if (pending_.empty()) return -1;
  uint16_t k = pending_.front();
  pending_.pop_front();
  return k;
}

void HeadlessHost::pause_begins(int number, const VideoView& view) {
  auto it = config_.keys.find(number);
  if (it != config_.keys.end())
    for (uint16_t k : it->second) pending_.push_back(k);
  if (config_.dump_dir.empty()) return;
  char name[32];
  // The name counts the dumps made, not the pause's number, and starts at 0001.bin.
  std::snprintf(name, sizeof name, "%04d.bin", ++dumps_);
  write_file(name, view.page0.data(), view.page0.size());
}

HostFile HeadlessHost::read_file(const std::string& name) {
  return serve_drive_file(config_.dir, name, config_.encoding);
}

int HeadlessHost::run_program(const std::string& name, const std::vector<std::string>& args,
                              const VideoView&) {
  // Text still buffered here must go out before the child writes to the same standard output.
  std::fflush(stdout);
  return spawn_and_wait(find_program(config_.dir, name), args, ChildInput::none);
}

void HeadlessHost::write_stdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void HeadlessHost::write_file(const std::string& name, const void* data, size_t size) {
  std::string path = config_.dump_dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(data, 1, size, f) == size;
  // Buffered bytes may fail to be written only at fclose, so its result counts too.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok && !dump_failed_) {
    dump_failed_ = true;
    std::fprintf(stderr, "winshow: cannot write dump file %s\n", path.c_str());
  }
}

void HeadlessHost::write_exit_dump(int status, const VideoView& view) {
  if (config_.dump_dir.empty()) return;
  write_file("exit.bin", view.page0.data(), view.page0.size());
  std::string text = std::to_string(status) + "\n";
  write_file("exit.txt", text.data(), text.size());
}

void HeadlessHost::finish(int status, const VideoView& view) {
  // The dump comes first because its failure decides the exit status below.
  write_exit_dump(status, view);
  std::fflush(stdout);
  print_notes_after_show();
  std::exit(dump_failed_ ? dump_failed_status : status);
}
