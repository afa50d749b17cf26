// Fuzz target: the terminal host as a person meets it — a show played on a pseudo-terminal, with
// keys typed, the terminal resized and signals sent while it plays, on the host's own clock.
//
// The fuzz process holds a pseudo-terminal: its other side is standard input and output while a
// show plays (the host and ncurses see a terminal of the size the input chooses), and a thread
// reads all the host writes. The host's clock is injected (TerminalConfig::clock) and moves on
// only when the host rests: a rest on the terminal (ppoll) with nothing to read passes its time at
// once, so a show of long pauses plays in milliseconds, deterministically but for the
// terminal's own pace. Keys are typed (written to the terminal) when the host rests and the
// input's next key is due. When the host waits for a key and none is left (or rests for more
// than 12 hours of its time, or through 4000 rests), Ctrl-C is typed, and if even that goes
// unread the terminal hangs up. The ways out (exit, and the raise or kill by which the host ends
// by a signal or stops for Ctrl-Z) end the run instead of the process: a stop is taken as a stop
// and an immediate continue.
//
// Input: byte 0: bits 0-2 the terminal description (of `terminals`), bit 3 a UTF-8 locale,
// bit 4 the show recorded through the observing host (a cast, read back), bit 5 --step, bit 6
// --quiet, bit 7 no installer (else install.exe is a shell script that prints a line); byte 1:
// the terminal's size (below 128: 25x80, else from its bits); byte 2: the first shown pause
// (bits 0-1, from 1) and the display (bits 2-3); byte 3: the number of events; then two bytes an
// event (see `Event`); the rest is install.win.
//
// Oracles, beyond the sanitizers: the status is one the host gives (the show's own, 2 to 4, or
// 128 and the signal that ended it); the terminal's modes are those it had before the show, the
// alternate screen is left and the cursor shown again after the last time they were taken; the
// cast, when recorded, is whole; nothing is left open.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/outputs/cast_output.h"
#include "host/outputs/observed_host.h"
#include "host/system/directory_drive.h"
#include "host/system/notes.h"
#include "host/terminal/terminal_host.h"
#include "host/terminal/terminal_signals.h"
#include "files.h"
#include "main_thread_signals.h"
#include "oracles.h"
#include "platform/machine.h"
#include "player/player.h"
#include "support/test_pc.h"
#include "ways_out.h"
// Last: the description's macros (lines, columns...) would clash with the names above.
#include <curses.h>
#include <term.h>

extern "C" {
int __real_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask);
int __real_raise(int sig);
int __real_kill(pid_t pid, int sig);
}

namespace {
const char* const terminals[] = {"xterm-256color", "xterm", "linux", "screen-256color",
                                 "tmux-256color",  "vt220", "xterm-mono", "ansi"};

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "terminal_host_fuzz: %s\n", what.c_str());
  std::abort();
}

// What a description sends to take and leave the alternate screen and to hide and show the
// cursor (empty when it has none).
struct Strings {
  std::string smcup, rmcup, civis, cnorm;
};
Strings strings_of[std::size(terminals)];

// ---- The pseudo-terminal and what the host wrote to it ---------------------------------------
int master = -1, slave = -1;
termios shell_modes;  // the modes a shell leaves the terminal in
std::mutex written_lock;
std::string written;  // everything the host wrote since the last take

void drain() {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      std::lock_guard<std::mutex> hold(written_lock);
      written.append(buf, size_t(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EIO) {
      return;
    }
  }
}

// Everything written to the terminal until now: a mark is written after it, and what came
// before the mark is taken. The mark begins with control bytes that the host never writes as they
// are, so that no show can forge it: a script that holds the mark's text (the fuzzer learns it
// from the comparison below) is drawn as the PC's characters, never as these bytes.
std::string take_written() {
  static const std::string mark = "\x01\x02\x03terminal_host_fuzz: the end\x04";
  if (write(slave, mark.data(), mark.size()) != ssize_t(mark.size())) finding("cannot write the mark");
  for (int tries = 0; tries < 50000; ++tries) {  // ten seconds at the most, on a busy machine
    {
      std::lock_guard<std::mutex> hold(written_lock);
      const size_t at = written.find(mark);
      if (at != std::string::npos) {
        std::string out = written.substr(0, at);
        written.erase(0, at + mark.size());
        return out;
      }
    }
    usleep(200);
  }
  finding("what was written to the terminal never came through");
}

// ---- The clock and the keys of one run -------------------------------------------------------
// One thing the person does: after DELAY × 5 ms of the host's time (bits 3-7 of the first byte),
// by the low bits: 0-3 type the byte; 4 type an Escape sequence (of `sequences`); 5 resize the
// terminal (rows and columns from the byte); 6 send a signal (of `sent`); 7 type Ctrl-Z.
struct Event {
  uint64_t due_us;
  int action;
  uint8_t value;
};
const char* const sequences[] = {"\x1b[A",  "\x1b[B",  "\x1b[C",   "\x1b[D",   "\x1bOP",  "\x1bOQ",
                                 "\x1b[15~", "\x1b[24~", "\x1b[H",   "\x1b[F",   "\x1b[5~", "\x1b[6~",
                                 "\x1b[2~",  "\x1b[3~",  "\x1bx",    "\x1b\x31",   "\x1b",    "\x1b[[A",
                                 "\x1b[1;5C", "\x1b[Z",  "\r",       "\x7f",     "\t",      "\x1b[200~"};
const int sent[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGTSTP, SIGCONT, SIGWINCH, SIGPWR, SIGPIPE};
// The signals the fuzzer itself handles (to stop and report): the host is left to note them
// while a show plays, as it would in a shell.
const int fuzzer_signals[] = {SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ};

struct Run {
  uint64_t now_us = 0;  // the host's real time, since the epoch
  std::deque<Event> events;
  bool ctrl_c_typed = false;
  int unread_waits = 0;
  uint64_t idle_us = 0;  // the time rested since the last event, with none left
  int idle_rests = 0;    // and the rests
};
// A show that waits longer than this for a key that never comes is taken to wait without end:
// longer than the longest pause, or through more rests than a show makes in a quarter of an
// hour's blinking (a pause of --step among blinking cells rests from blink to blink).
constexpr uint64_t longest_idle_us = 12ull * 3600 * 1000000;
constexpr int most_idle_rests = 4000;
Run run;
bool running = false;

uint64_t clock_source(uint64_t* epoch_us) {
  run.now_us += 20;  // every reading takes a little time
  if (epoch_us) *epoch_us = run.now_us;
  return run.now_us % day_us;
}

void type(const std::string& bytes) {
  if (write(master, bytes.data(), bytes.size()) != ssize_t(bytes.size())) finding("cannot type at the terminal");
}

void resize(int rows, int cols) {
  winsize ws{};
  ws.ws_row = uint16_t(rows);
  ws.ws_col = uint16_t(cols);
  ioctl(master, TIOCSWINSZ, &ws);
}

// Does what the next event does; false when there is none.
bool act() {
  if (run.events.empty()) return false;
  const Event e = run.events.front();
  run.events.pop_front();
  switch (e.action) {
    case 0: case 1: case 2: case 3: type(std::string(1, char(e.value))); break;
    case 4: type(sequences[e.value % std::size(sequences)]); break;
    case 5:
      resize(1 + e.value % 60, 1 + (e.value * 7) % 200);
      if (signals_installed()) __real_raise(SIGWINCH);
      break;
    case 6:
      // Only while the host notes signals: before, the signal would end the fuzzer.
      if (signals_installed()) __real_raise(sent[e.value % std::size(sent)]);
      break;
    case 7: type("\x1a"); break;
  }
  return true;
}
}  // namespace

// ---- The host's rests, stops and signals -----------------------------------------------------
extern "C" {
int __wrap_ppoll(pollfd* fds, nfds_t n, const timespec* timeout, const sigset_t* mask) {
  if (!running) return __real_ppoll(fds, n, timeout, mask);
  const timespec none{0, 0};
  int ready = __real_ppoll(fds, n, &none, mask);
  if (ready != 0) return ready;
  const uint64_t wait_us = timeout ? uint64_t(timeout->tv_sec) * 1000000 + uint64_t(timeout->tv_nsec) / 1000 : UINT64_MAX;
  if (!run.events.empty()) {
    // The next event comes within the rest: the time passes to it, and the host looks again.
    const uint64_t due = run.events.front().due_us;
    if (due > run.now_us && due - run.now_us > wait_us) {
      run.now_us += wait_us;
      return 0;
    }
    run.now_us = std::max(run.now_us, due);
    act();
    const timespec settle{0, 20 * 1000000};
    ready = __real_ppoll(fds, n, &settle, mask);
    return ready;
  }
  if (timeout && run.idle_us < longest_idle_us && run.idle_rests < most_idle_rests) {
    run.now_us += wait_us;
    run.idle_us += wait_us;
    ++run.idle_rests;
    return 0;
  }
  // A wait without end and nothing left to type: Ctrl-C ends the show; when it goes unread, the
  // terminal hangs up.
  if (!run.ctrl_c_typed) {
    run.ctrl_c_typed = true;
    type("\x03");
    const timespec settle{0, 20 * 1000000};
    ready = __real_ppoll(fds, n, &settle, mask);
    if (ready != 0) return ready;
  }
  if (++run.unread_waits < 3) {
    const timespec settle{0, 5 * 1000000};
    return __real_ppoll(fds, n, &settle, mask);
  }
  for (nfds_t i = 0; i < n; ++i)
    if (fds[i].fd == STDIN_FILENO) {
      fds[i].revents = POLLHUP;
      return 1;
    }
  return 0;
}

// A signal the host raises on itself to end by it ends the run; a stop is a stop and a continue.
int __wrap_raise(int sig) {
  if (!running || ways_out::running_in != getpid()) return __real_raise(sig);
  if (sig == SIGTSTP || sig == SIGSTOP || sig == SIGTTIN || sig == SIGTTOU) return __real_raise(SIGCONT);
  if (sig == SIGCONT || sig == SIGWINCH || sig == SIGCHLD) return __real_raise(sig);
  throw ways_out::Ended{128 + sig};
}

int __wrap_kill(pid_t pid, int sig) {
  const bool self = pid == 0 || pid == getpid() || pid == -getpgrp();
  if (!running || !self || ways_out::running_in != getpid()) return __real_kill(pid, sig);
  return __wrap_raise(sig);
}
}

namespace {
std::string base_dir() { return "/dev/shm/winshow-terminal-host-fuzz-" + std::to_string(getpid()); }

using fuzz_files::open_descriptors;

void write_file(const std::string& path, const std::string& bytes, mode_t mode) {
  if (!fuzz_files::write(path, bytes, mode)) finding("cannot write " + path);
}

std::string read_file(const std::string& path) { return fuzz_files::read(path); }

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Whether what AFTER sends comes after the last TAKE in OUT (or TAKE is never sent).
bool undone(const std::string& out, const std::string& take, const std::string& after) {
  if (take.empty() || after.empty()) return true;
  const size_t taken = out.rfind(take);
  if (taken == std::string::npos) return true;
  const size_t undone_at = out.rfind(after);
  return undone_at != std::string::npos && undone_at > taken;
}
}  // namespace

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  main_thread_signals::hold();  // for the threads started from here on (see the header)
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) finding("no pseudo-terminal");
  slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0 || tcgetattr(slave, &shell_modes) != 0) finding("no pseudo-terminal");
  for (size_t i = 0; i < std::size(terminals); ++i) {
    int err = 0;
    if (setupterm(terminals[i], slave, &err) != OK) continue;
    const auto get = [](const char* name) {
      const char* s = tigetstr(const_cast<char*>(name));
      return s && s != reinterpret_cast<const char*>(-1) ? std::string(s) : std::string();
    };
    strings_of[i] = {get("smcup"), get("rmcup"), get("civis"), get("cnorm")};
    del_curterm(cur_term);
    cur_term = nullptr;
  }
  // The clock the host has when none is injected: the machine's time of day, within a day, and
  // the epoch time with it.
  uint64_t epoch_us = 0;
  const uint64_t tod = local_time_of_day_us(&epoch_us);
  const uint64_t now_s = uint64_t(time(nullptr));
  if (tod >= day_us || epoch_us / 1000000 + 2 < now_s || epoch_us / 1000000 > now_s + 2 ||
      local_time_of_day_us(nullptr) >= day_us)
    finding("the machine's clock gives a time of day out of the day");
  std::thread(drain).detach();
  // The signals' wake-up pipe is made at the first install and kept for good: made here, it is
  // open before every run.
  signals_install();
  signals_restore();
  std::filesystem::create_directories(base_dir());
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(base_dir(), ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  main_thread_signals::release();
  if (size < 4) return 0;
  const uint8_t flags = data[0], size_byte = data[1], show_byte = data[2];
  const size_t events = std::min<size_t>(data[3], (size - 4) / 2);
  const int terminal = flags & 7;
  const bool utf8 = flags & 8, record = flags & 16, step = flags & 32, quiet = flags & 64, installer = !(flags & 128);
  const int rows = size_byte < 128 ? 25 : 1 + (size_byte & 15) * 4, cols = size_byte < 128 ? 80 : 1 + ((size_byte >> 4) & 7) * 30;
  run = Run{};
  run.now_us = 1700000000ull * 1000000;  // a fixed day, for the same time every run
  uint64_t due = run.now_us;
  for (size_t i = 0; i < events; ++i) {
    const uint8_t a = data[4 + 2 * i], v = data[5 + 2 * i];
    due += uint64_t(a >> 3) * 5000;
    run.events.push_back({due, a & 7, v});
  }
  const std::string script(reinterpret_cast<const char*>(data) + 4 + 2 * events, size - 4 - 2 * events);

  const std::string dir = base_dir() + "/show";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  write_file(dir + "/install.win", script, 0644);
  if (installer) write_file(dir + "/install.exe", "#!/bin/sh\necho installed\n", 0755);
  const std::string cast_path = base_dir() + "/show.cast";
  unlink(cast_path.c_str());

  // The terminal as a shell leaves it, of the chosen size, holding nothing.
  tcsetattr(slave, TCSANOW, &shell_modes);
  tcflush(slave, TCIOFLUSH);
  resize(rows, cols);
  setenv("TERM", terminals[terminal], 1);
  setenv("ESCDELAY", "5", 1);
  if (!std::setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C")) finding("no C.UTF-8 locale");
  const int descriptors = open_descriptors();
  std::fflush(nullptr);
  const int saved_in = dup(STDIN_FILENO), saved_out = dup(STDOUT_FILENO);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  take_written();  // whatever an earlier run left

  struct sigaction fuzzers[std::size(fuzzer_signals)];
  for (size_t i = 0; i < std::size(fuzzer_signals); ++i) {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(fuzzer_signals[i], &dfl, &fuzzers[i]);
  }
  int status = -1;
  {
    TerminalConfig config{open_directory_drive(dir), ShowEncoding::cp437};
    config.first_shown_pause = 1 + (show_byte & 3);
    config.step = step;
    config.quiet = quiet;
    config.clock = clock_source;
    std::unique_ptr<CastOutput> cast;
    std::unique_ptr<Host> host = std::make_unique<TerminalHost>(std::move(config));
    if (record) {
      cast = std::make_unique<CastOutput>(cast_path, 0);
      std::string why;
      if (!cast->open(why)) finding("cannot record: " + why);
      host = std::make_unique<ObservedHost>(std::move(host), std::vector<ScreenObserver*>{cast.get()},
                                            run.now_us % day_us, 1 + (show_byte & 3));
    }
    PcConfig pc;
    pc.display = Display((show_byte >> 2) & 3);
    reset_system();
    ways_out::Run scope;
    running = true;
    try {
      pc_start(host.get(), pc);
      player_main();
      end_program(0);
    } catch (const ways_out::Ended& e) {
      status = e.status;
    }
    running = false;
  }
  std::fflush(nullptr);
  termios after{};
  tcgetattr(slave, &after);
  dup2(saved_in, STDIN_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_in);
  close(saved_out);
  signals_restore();
  for (size_t i = 0; i < std::size(fuzzer_signals); ++i) sigaction(fuzzer_signals[i], &fuzzers[i], nullptr);
  reset_system();
  notes_reset();
  const std::string out = take_written();

  const bool by_signal = status > 128 && status < 128 + 65;
  if (!(status >= 0 && status <= 4) && !by_signal) finding("the status " + std::to_string(status));
  if (!same_modes(after, shell_modes)) finding("the terminal's modes were not restored");
  const Strings& s = strings_of[terminal];
  if (!undone(out, s.smcup, s.rmcup)) finding("the alternate screen was not left");
  if (!undone(out, s.civis, s.cnorm)) finding("the cursor was not shown again");
  // A show that ended before its first shown pause (by its end, or by a signal) recorded
  // nothing: from a later pause on the cast may be absent, but never broken.
  if (record) {
    const std::string text = read_file(cast_path);
    const bool may_be_absent = (show_byte & 3) != 0 || status == nothing_shown_status;
    if (const std::string problem = text.empty() ? (may_be_absent ? "" : "empty") : oracle::cast_problem(text);
        !problem.empty())
      finding("the cast is not whole: " + problem + " (status " + std::to_string(status) + ")");
  }
  // A run leaves open only what was open before it.
  if (open_descriptors() > descriptors) {
    if (getenv("TERMINAL_HOST_FUZZ_FDS")) std::system(("ls -l /proc/" + std::to_string(getpid()) + "/fd >&2").c_str());
    finding("the run left descriptors open");
  }
  return 0;
}
