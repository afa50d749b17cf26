// The headless host: deterministic time, scripted keys, dumps of page 0.
#include "host/headless/headless_host.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/system/child_program.h"
#include "host/system/ending_signals.h"
#include "host/system/notes.h"
#include "host/tables/shown_text.h"
#include "host/tables/whole_file.h"

namespace {
volatile sig_atomic_t caught_signal = 0;

void on_ending_signal(int sig, siginfo_t* info, void*) {
  // The SIGPIPE that the kernel raises at a write of ours into a pipe nobody reads comes from
  // this process itself: the write fails with EPIPE and is told as any failed write. One that
  // another process sends (kill -PIPE) ends the run as the others do.
  if (sig == SIGPIPE && info->si_code == SI_USER && info->si_pid == getpid()) return;
  if (caught_signal == 0) caught_signal = sig;
}

void on_child(int) {}  // only wakes the wait for the installer

// Notes the ending signals (host/system/ending_signals.h) from now on; one that the caller
// ignored (nohup) stays ignored.
void catch_ending_signals() {
  sigset_t ending;
  sigemptyset(&ending);
  add_ending_signals(&ending);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&ending, sig) != 1) continue;
    struct sigaction sa = {}, old = {};
    sa.sa_sigaction = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO;
    sigaction(sig, &sa, &old);
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
  }
}
}  // namespace

HeadlessHost::HeadlessHost(HeadlessConfig config)
    : config_(std::move(config)), now_us_(config_.start_us % day_us) {
  if (!config_.catch_signals) return;
  catch_ending_signals();
  crash_signals_install(nullptr);  // a crash kills the installer's group, then takes its course
}

bool HeadlessHost::way_out_waiting() { return caught_signal != 0; }

void HeadlessHost::take_signal() {
  if (caught_signal != 0) leave_for_signal(caught_signal);
}

void HeadlessHost::leave_for_signal(int sig) {
  if (leaving_) {
    Leaving leaving = std::move(leaving_);
    leaving_ = nullptr;
    leaving(128 + sig, now_us_);
  }
  write_exit_dump(128 + sig);
  std::fflush(stdout);
  if (!config_.quiet) print_notes_after_show();
  // End the way the signal would have ended us, so that the caller sees it.
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  std::_Exit(128 + sig);
}

void HeadlessHost::powered_on(const VideoView& view) { view_ = view; }

uint64_t HeadlessHost::time_passes() {
  if (caught_signal != 0) take_signal();
  ++reads_;
  now_us_ += clock_step_us;
  if (now_us_ >= day_us) now_us_ -= day_us;  // midnight
  return now_us_;
}

uint64_t HeadlessHost::wait(const Wait& wait) {
  if (wait.reads) return count_off(*wait.reads, wait.until_us);
  skip_rounds(wait.until_us, wait.reads_per_look);
  return 0;
}

void HeadlessHost::skip_rounds(uint64_t tod_us, uint64_t reads_per_round) {
  // The PC polls in a loop that says it idles once a round. When it says how many readings a
  // round makes, the clock skips at once; otherwise the first such call of a wait only measures,
  // and from the second with the same deadline on the reads of one round are known. The clock
  // then skips every whole round whose reads all come before the deadline, so every later reading
  // happens at the same virtual time, and sees the same, as stepping would.
  const uint64_t measured = reads_ - reads_at_idle_;
  const bool same_wait = tod_us == idle_deadline_;
  idle_deadline_ = tod_us;
  reads_at_idle_ = reads_;
  const uint64_t round_reads = reads_per_round > 0 ? reads_per_round : same_wait ? measured : 0;
  // A key that is already waiting is the PC's to read first; no other key can come meanwhile.
  if (round_reads == 0 || !pending_.empty() || tod_us == no_deadline) return;
  // The deadline as a time after now: a time of day before now lies in the next day.
  const uint64_t ahead = tod_us >= now_us_ ? tod_us - now_us_ : tod_us + day_us - now_us_;
  if (ahead == 0 || ahead > day_us / 2) return;  // now, or behind us: nothing to skip
  // Only reads before midnight are skipped: there the day starts again, and what a reading then
  // sees is not what the deadline was worked out from.
  const uint64_t before = std::min(ahead, day_us - now_us_);
  const uint64_t round_us = round_reads * clock_step_us;
  const uint64_t rounds = (before - 1) / round_us;  // rounds whose last read comes before it
  now_us_ += rounds * round_us;
  reads_ += rounds * round_reads;
  reads_at_idle_ = reads_;
}

uint64_t HeadlessHost::count_off(uint64_t count, uint64_t before_tod_us) {
  // The readings come at now + 1, 2, ... steps; those before the time (and midnight) are counted.
  const uint64_t end = std::min(before_tod_us, day_us);
  if (end <= now_us_ + clock_step_us) return 0;
  const uint64_t n = std::min(count, (end - now_us_ - 1) / clock_step_us);
  now_us_ += n * clock_step_us;
  reads_ += n;
  return n;
}

int HeadlessHost::poll_key() {
  if (pending_.empty()) return -1;
  uint16_t k = pending_.front();
  pending_.pop_front();
  return k;
}

void HeadlessHost::pause_begins(int number) {
  const VideoView& view = view_;
  auto it = config_.keys.find(number);
  if (it != config_.keys.end())
    for (uint16_t k : it->second) pending_.push_back(k);
  pauses_ = number;
  ++dumps_;
  if (config_.dump_dir.empty() || !pause_shown(number)) return;
  char name[32];
  std::snprintf(name, sizeof name, "%04d.bin", dumps_);
  write_file(name, view.page0.data(), view.page0.size());
}

HostFile HeadlessHost::read_file(const std::string& name) {
  return serve_drive_file(*config_.drive, name, config_.encoding);
}

HostRead HeadlessHost::read_file_pieces(const std::string& name, const FilePieces& take) {
  return serve_drive_file_pieces(*config_.drive, name, config_.encoding, take);
}

int HeadlessHost::run_watched(const std::string& path, const std::vector<std::string>& args) {
  // The ending signals and the child's end are held back outside the one sleep of the wait, so
  // that none comes between a look at the note and that sleep; the installer starts with the
  // mask as it was.
  sigset_t held, before;
  sigemptyset(&held);
  add_ending_signals(&held);
  sigaddset(&held, SIGCHLD);
  struct sigaction child = {}, saved_child = {};
  child.sa_handler = on_child;
  sigemptyset(&child.sa_mask);
  sigprocmask(SIG_BLOCK, &held, &before);
  sigaction(SIGCHLD, &child, &saved_child);
  // In a process group of its own: a signal reaches every process the installer starts.
  const pid_t pid = spawn_program_in(path, args, &before, ChildInput::none, ChildGroup{true, -1});
  if (pid >= 0) crash_kills_group(pid);
  int code = -1;
  while (pid >= 0) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      code = exit_code_of(status);
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (caught_signal != 0) {
      end_process_group(pid, caught_signal);  // the installer and what it started end too
      sigprocmask(SIG_SETMASK, &before, nullptr);
      leave_for_signal(caught_signal);
    }
    sigsuspend(&before);
  }
  crash_kills_group(0);
  sigaction(SIGCHLD, &saved_child, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return code;
}

int HeadlessHost::run_program(const std::string& name, const std::vector<std::string>& args) {
  std::fflush(stdout);
  // The installer's standard output is winshow's standard error while the recording has the
  // standard output.
  const int saved = config_.stdout_taken ? dup(STDOUT_FILENO) : -1;
  if (saved >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  const int code = config_.catch_signals
                       ? run_watched(find_program(*config_.drive, name), args)
                       : spawn_and_wait(find_program(*config_.drive, name), args, ChildInput::none);
  if (saved >= 0) {
    dup2(saved, STDOUT_FILENO);
    ::close(saved);
  }
  return code;
}

void HeadlessHost::write_stdout(const std::string& text) {
  std::string reason;
  const int to = config_.stdout_taken ? STDERR_FILENO : STDOUT_FILENO;
  if (write_standard_output(text, reason, to)) return;
  std::fprintf(stderr, "winshow: cannot write to standard output: %s\n", reason.c_str());
  output_failed_ = true;
}

void HeadlessHost::write_file(const std::string& name, const void* data, size_t size) {
  std::string reason;
  bool ok = dump_folder_.is_open() || dump_folder_.open(config_.dump_dir, false, reason);
  ok = ok && write_whole_file(dump_folder_, name, data, size, reason);
  if (!ok && !dump_failed_) {
    dump_failed_ = true;
    std::fprintf(stderr, "winshow: cannot write dump file %s: %s\n",
                 shown_text(config_.dump_dir + "/" + name).c_str(), reason.c_str());
  }
}

void HeadlessHost::write_exit_dump(int status) {
  if (config_.dump_dir.empty()) return;
  write_file("exit.bin", view_.page0.data(), view_.page0.size());
  std::string text = std::to_string(status) + "\n";
  write_file("exit.txt", text.data(), text.size());
}

void HeadlessHost::finish(int status) {
  take_signal();  // one that came while the show ended (the outputs' last frames) is not lost
  const bool nothing_shown = config_.first_shown_pause > 1 && pauses_ < config_.first_shown_pause;
  if (nothing_shown && !config_.quiet)
    std::fprintf(stderr, "winshow: the show ended after pause %d, before pause %d: nothing was shown\n",
                 pauses_, config_.first_shown_pause);
  write_exit_dump(status);
  std::fflush(stdout);
  if (!config_.quiet) print_notes_after_show();
  std::exit(dump_failed_ || output_failed_ ? output_failed_status
            : nothing_shown                ? nothing_shown_status
                                           : status);
}
