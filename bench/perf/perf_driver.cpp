// perf_driver: the side-by-side performance report of `make perf`.
//
// Every figure of winshow is measured against an anchor in the same run: a program that does
// the same job (dialog), the other display, a trivial process, or the arithmetic best case.
// The runs of a figure and of its anchor alternate (A B A B ...), so that a change in the load
// of the machine falls on both; each figure is the median and the range (min–max) of its runs.
// The table is printed (markdown) and written to --out; the shows it plays are written beside
// it (shows/). It measures whatever winshow binary --winshow names, so the same report shows
// the figures before and after a change.
//
// Everything runs in a pseudo-terminal of 80x25, set before the program starts (pty_run.h),
// with TERM=xterm-256color and LANG=C.UTF-8; CPU, peak RSS and context switches come from
// wait4, times from CLOCK_MONOTONIC taken just before the fork.
//   1. A 10 s pause: a show that draws a shadowed box and then `P 10`, against
//      `dialog --pause` of 10 s with the same text, started at the same moment, each in a pty
//      of its own (which one is forked first alternates). The figure is the steady middle of
//      the pause: CPU time (/proc/PID/schedstat) and voluntary context switches (each time the
//      process went to sleep) are read at 1.5 s and 7.5 s, and their growth is divided by the
//      time between. The whole run's CPU and wall time are given too.
//   2. Start-up: the same box with `P 0` against `dialog --infobox` of the same size and text:
//      time to the first visible character (pty_output.h says what counts) and to the exit, and
//      every byte written.
//   3. Peak RSS (ru_maxrss) of those runs and of the terminal demo, against dialog.
//   4. The demo's drawing on --display cga against --display ega: a copy of examples/demo with
//      every pause made `P 0` and without the `*` line (at a terminal the installer waits for
//      Enter), so that it needs no keys and measures what the drawing costs. On CGA it waits
//      for the emulated retrace as the real adapter did (about 26 s), so it gets --long-runs
//      runs (3), interleaved with the first EGA runs. The EGA runs are paired with runs of the
//      same copy whose three exploding windows open as plain framed ones: what the animation
//      costs beyond the drawing (its frames are timed by the tick count, which the terminal
//      host rests through).
//   5. Headless: the demo without its `*` line (its pauses as written) and a show `P 32767`
//      under a time limit (--limit, 5 s): a run past it is killed, reported as "> limit" and not
//      repeated. The anchor is a trivial process (/bin/true); the goal column gives the target.
//   6. Bytes to the terminal for the demo against a full repaint per frame: the frames are the
//      bursts of output from the one that brings the first text, and a full repaint is every
//      byte up to the end of that first frame of the EGA demo — the set-up of the terminal and
//      all 2000 cells of the demo's first screen.
//   7. Google Benchmark's winshow_bench: restacking against memcpy of the same bytes, time per
//      operation over --runs repetitions, which the library interleaves at random.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "perf_stats.h"
#include "pty_run.h"

namespace {
struct Options {
  std::string winshow = "build/release/winshow";
  std::string bench = "build/release/bench/winshow_bench";
  std::string dialog;  // found on PATH when not given
  std::string demo = "examples/demo";
  std::string out = "build/perf/report.md";
  int runs = 10;
  int long_runs = 3;
  double limit_s = 5;
};

constexpr double window_from_s = 1.5, window_to_s = 7.5;  // the steady part of a 10 s pause

const char* usage =
    "usage: perf_driver [--winshow PATH] [--bench PATH] [--dialog PATH] [--demo DIR]\n"
    "                   [--out FILE] [--runs N] [--long-runs N] [--limit SECONDS]\n"
    "Measures winshow against its anchors side by side and writes a markdown table.\n";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "perf_driver: %s\n", message.c_str());
  std::exit(1);
}

bool is_executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) fail("cannot read the current directory");
  return std::string(cwd) + "/" + path;
}

// PATH as the report names it: relative to the current directory when it lies below it.
std::string shown(const std::string& path) {
  const std::string here = absolute(".");
  const std::string prefix = here.substr(0, here.size() - 1);  // ends with "/"
  return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
}

std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && is_executable(dir + "/" + name)) return dir + "/" + name;
  return "";
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(a + " needs a value");
      return argv[++i];
    };
    auto count = [&](int low) {
      const std::string v = value();
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end || n < low || n > 1000) fail("bad number for " + a + ": " + v);
      return int(n);
    };
    if (a == "--winshow")
      o.winshow = value();
    else if (a == "--bench")
      o.bench = value();
    else if (a == "--dialog")
      o.dialog = value();
    else if (a == "--demo")
      o.demo = value();
    else if (a == "--out")
      o.out = value();
    else if (a == "--runs")
      o.runs = count(1);
    else if (a == "--long-runs")
      o.long_runs = count(1);
    else if (a == "--limit")
      o.limit_s = count(1);
    else if (a == "--help") {
      std::fputs(usage, stdout);
      std::exit(0);
    } else {
      std::fputs(usage, stderr);
      std::exit(2);
    }
  }
  if (o.dialog.empty()) o.dialog = find_on_path("dialog");
  if (o.dialog.empty()) fail("dialog is not installed (make deps installs it)");
  o.winshow = absolute(o.winshow);
  o.bench = absolute(o.bench);
  o.demo = absolute(o.demo);
  for (const std::string* p : {&o.winshow, &o.bench, &o.dialog})
    if (!is_executable(*p)) fail("cannot run " + *p);
  return o;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) fail("cannot write " + path);
}

void make_dirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/') {
      const std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) fail("cannot make " + part);
    }
}

std::string dir_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A show directory holding SCRIPT as install.win.
std::string make_show(const std::string& root, const std::string& name, const std::string& script) {
  const std::string dir = root + "/" + name;
  make_dirs(dir);
  write_file(dir + "/install.win", script);
  return dir;
}

// The demo's script with its `*` line left out, and with every pause made `P 0` when asked.
std::string demo_copy(const std::string& script, bool no_pauses) {
  std::string out;
  std::stringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '*') continue;
    if (no_pauses && line.size() >= 1 && (line[0] == 'P' || line[0] == 'p')) line = "P 0";
    out += line + "\n";
  }
  return out;
}

// SCRIPT with its exploding windows (kind 800) opened as plain framed ones.
std::string plain_windows(const std::string& script) {
  std::string out;
  std::stringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() > 7 && (line[0] == 'O' || line[0] == 'o') && line.compare(3, 4, "800,") == 0)
      line = line.substr(0, 3) + "0," + line.substr(7);
    out += line + "\n";
  }
  return out;
}

std::vector<std::string> child_env() {
  const char* home = std::getenv("HOME");
  return {"PATH=/usr/local/bin:/usr/bin:/bin", std::string("HOME=") + (home ? home : "/tmp"),
          "TERM=xterm-256color", "LANG=C.UTF-8"};
}

PtyJob job(std::vector<std::string> argv, double limit_s = 0) {
  PtyJob j;
  j.argv = std::move(argv);
  j.env = child_env();
  j.limit_s = limit_s;
  return j;
}

// A run that fails is fatal: its figures would not be those of the show.
void check_ok(const PtyResult& r, const PtyJob& j) {
  if (r.exit_code == 0) return;
  std::string cmd;
  for (const std::string& a : j.argv) cmd += " " + a;
  fail("run failed (status " + std::to_string(r.exit_code) + ", signal " +
       std::to_string(r.signal) + "):" + cmd);
}

// The result of running J alone (one past its time limit is returned when MAY_TIME_OUT).
PtyResult run_one(const PtyJob& j, bool may_time_out = false) {
  PtyResult r = run_in_ptys({j})[0];
  if (!(r.timed_out && may_time_out)) check_ok(r, j);
  return r;
}

using Runs = std::vector<PtyResult>;
using Measure = std::function<double(const PtyResult&)>;

Spread spread_over(const Runs& runs, const Measure& f) {
  std::vector<double> v;
  for (const PtyResult& r : runs) v.push_back(f(r));
  return spread_of(v);
}

struct Row {
  std::string figure, winshow, anchor, ratio, goal, runs;
};

// The row of FIGURE (F of each run, in UNIT) for winshow's runs W beside the runs A of the
// anchor called ANCHOR.
Row compare(const std::string& figure, const Runs& w, const std::string& anchor, const Runs& a,
            const Measure& f, const std::string& unit, const std::string& goal,
            const std::string& runs = "") {
  const Spread sw = spread_over(w, f), sa = spread_over(a, f);
  return {figure,
          format_spread(sw, unit),
          anchor + ": " + format_spread(sa, unit),
          format_ratio(sw, sa),
          goal,
          runs.empty() ? std::to_string(w.size()) + " + " + std::to_string(a.size()) : runs};
}

std::string table(const std::vector<Row>& rows) {
  std::string t =
      "| figure | winshow | anchor | winshow / anchor | goal | runs |\n"
      "|---|---|---|---|---|---|\n";
  for (const Row& r : rows)
    t += "| " + r.figure + " | " + r.winshow + " | " + r.anchor + " | " + r.ratio + " | " + r.goal +
         " | " + r.runs + " |\n";
  return t;
}

void progress(const std::string& what) {
  std::fprintf(stderr, "perf: %s\n", what.c_str());
  std::fflush(stderr);
}

// The standard output of ARGV run to its end (its standard error goes to ERR_PATH, or with the
// output when ERR_PATH is empty); *STATUS gets its wait status.
std::string capture(const std::vector<std::string>& argv, const std::string& err_path,
                    int* status) {
  int fds[2];
  if (pipe(fds) != 0) fail("pipe");
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    dup2(fds[1], 1);
    const int err =
        err_path.empty() ? fds[1] : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    close(fds[0]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out.append(buf, size_t(n));
  close(fds[0]);
  waitpid(pid, status, 0);
  return out;
}

// "dialog 1.3-20230209" from dialog's own --version.
std::string dialog_version(const Options& o) {
  int status = 0;
  std::string v = capture({o.dialog, "--version"}, "", &status);
  while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
  if (v.rfind("Version: ", 0) == 0) v = v.substr(9);
  return "dialog " + v;
}

std::string utc_now() {
  const time_t t = time(nullptr);
  tm u;
  gmtime_r(&t, &u);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &u);
  return buf;
}

// "15 × AMD EPYC (nproc 15), Linux 6.1; load average 2.50 at the start"
std::string machine_line() {
  std::string model;
  std::ifstream cpu("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpu, line))
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  utsname u;
  uname(&u);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%s, nproc %ld, Linux %s; load average %.2f at the start",
                model.c_str(), cores, u.release, load[0]);
  return buf;
}

// Google Benchmark's repetitions (time per operation in ns), by benchmark name; its own report
// on standard error goes to LOG.
std::map<std::string, std::vector<double>> run_benchmark(const Options& o, int repetitions,
                                                         const std::string& log) {
  int status = 0;
  const std::string csv = capture(
      {o.bench, "--benchmark_format=csv", "--benchmark_repetitions=" + std::to_string(repetitions),
       "--benchmark_min_time=0.05", "--benchmark_enable_random_interleaving=true"},
      log, &status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("the benchmark failed: " + o.bench + " (see " + log + ")");
  std::map<std::string, std::vector<double>> by_name;
  for (const BenchmarkRun& r : parse_benchmark_csv(csv)) by_name[r.name].push_back(r.real_time_ns);
  return by_name;
}

// The show directories the runs play, written under the report's directory.
struct Shows {
  std::string box_pause, box_now, long_pause, demo_drawing, demo_plain, demo_headless;
};

const char* const box_text = "Please wait";

Shows make_shows(const Options& o, const std::string& root) {
  const std::string box =
      "B  ,1,7\nOA 500,9,20,38,3,7,0,7,0,0,0\nLAC 1," + std::string(box_text) + "\n";
  const std::string demo = read_file(o.demo + "/install.win");
  Shows s;
  s.box_pause = make_show(root, "box_pause", box + "P 10\n");
  s.box_now = make_show(root, "box_now", box + "P 0\n");
  s.long_pause = make_show(root, "long_pause", "P 32767\n");
  s.demo_drawing = make_show(root, "demo_drawing", demo_copy(demo, true));
  s.demo_plain = make_show(root, "demo_plain", plain_windows(demo_copy(demo, true)));
  s.demo_headless = make_show(root, "demo_headless", demo_copy(demo, false));
  return s;
}

// Every run of the terminal figures, kept for the rows that draw on several of them.
struct TerminalRuns {
  Runs w_pause, d_pause;  // 1: the 10 s pause and dialog --pause, in pairs
  Runs w_box, d_box;      // 2: the box and dialog --infobox
  Runs cga, ega;          // 4: the demo's drawing
  Runs plain;             // 4: the demo's drawing on EGA with its exploding windows plain
};

const Measure cpu_s = [](const PtyResult& r) { return r.cpu_s(); };
const Measure wall_s = [](const PtyResult& r) { return r.wall_s; };
const Measure wall_ms = [](const PtyResult& r) { return r.wall_s * 1e3; };
const Measure rss_mib = [](const PtyResult& r) { return double(r.max_rss_kb) / 1024; };

// 1. A 10 s pause beside dialog --pause started at the same moment. The steady part of the
// pause is what counts: CPU and sleeps are sampled at 1.5 s and 7.5 s after the start, inside
// both programs' pauses; the whole run (wait4) is given as well.
void pause_figures(const Options& o, const Shows& s, TerminalRuns& t, std::vector<Row>& rows) {
  PtyJob w = job({o.winshow, "-C", s.box_pause});
  PtyJob d = job({o.dialog, "--pause", box_text, "8", "40", "10"});
  w.sample_at = d.sample_at = {window_from_s, window_to_s};
  for (int i = 0; i < o.runs; ++i) {
    progress("10 s pause beside dialog --pause, run " + std::to_string(i + 1) + " of " +
             std::to_string(o.runs));
    const bool w_first = i % 2 == 0;
    const Runs r = run_in_ptys(w_first ? std::vector<PtyJob>{w, d} : std::vector<PtyJob>{d, w});
    const PtyResult& rw = r[w_first ? 0 : 1];
    const PtyResult& rd = r[w_first ? 1 : 0];
    check_ok(rw, w);
    check_ok(rd, d);
    for (const PtyResult* p : {&rw, &rd})
      if (p->samples.size() != 2 || !p->samples[0].ok || !p->samples[1].ok)
        fail("a pause ended before " + format_number(window_to_s) + " s, or /proc was unreadable");
    t.w_pause.push_back(rw);
    t.d_pause.push_back(rd);
  }
  const std::string pairs = std::to_string(o.runs) + " pairs";
  auto span = [](const PtyResult& r) { return r.samples[1].t - r.samples[0].t; };
  const Measure share = [&](const PtyResult& r) {
    return 100 * (r.samples[1].cpu_s - r.samples[0].cpu_s) / span(r);
  };
  const Measure wakeups = [&](const PtyResult& r) {
    return double(r.samples[1].voluntary - r.samples[0].voluntary) / span(r);
  };
  const Measure cpu_ms = [](const PtyResult& r) { return r.cpu_s() * 1e3; };
  char window[32];
  std::snprintf(window, sizeof window, "%.1f to %.1f s", window_from_s, window_to_s);
  rows.push_back(compare("CPU in a 10 s pause, share of a core from " + std::string(window),
                         t.w_pause, "dialog --pause", t.d_pause, share, "%",
                         "≤ 0.5× dialog --pause", pairs));
  rows.push_back(
      compare("wake-ups in the pause from " + std::string(window) + " (voluntary context switches)",
              t.w_pause, "dialog --pause", t.d_pause, wakeups, "/s", "—", pairs));
  rows.push_back(compare("CPU of the whole pause run, user + sys", t.w_pause, "dialog --pause",
                         t.d_pause, cpu_ms, "ms", "—", pairs));
  rows.push_back(compare(
      "wall time of the pause run (`P 10` counts 10 changes of the seconds, the first at once)",
      t.w_pause, "dialog --pause", t.d_pause, wall_s, "s", "unchanged", pairs));
}

// 2. Start-up to the first text, and the bytes written, beside dialog --infobox.
void startup_figures(const Options& o, const Shows& s, TerminalRuns& t, std::vector<Row>& rows) {
  const PtyJob w = job({o.winshow, "-C", s.box_now});
  const PtyJob d = job({o.dialog, "--infobox", box_text, "5", "40"});
  progress("start-up beside dialog --infobox, " + std::to_string(o.runs) + " runs each");
  for (int i = 0; i < o.runs; ++i) {
    t.w_box.push_back(run_one(w));
    t.d_box.push_back(run_one(d));
  }
  for (const Runs* set : {&t.w_box, &t.d_box})
    for (const PtyResult& r : *set)
      if (r.output.first_text_s() < 0) fail("a start-up run wrote no visible text");
  const Measure first_text = [](const PtyResult& r) { return r.output.first_text_s() * 1e3; };
  const Measure bytes = [](const PtyResult& r) { return double(r.output.bytes()); };
  rows.push_back(compare("start-up to first visible text (the box)", t.w_box, "dialog --infobox",
                         t.d_box, first_text, "ms", "≤ 1.0× dialog --infobox"));
  rows.push_back(compare("start to exit (the box is the whole show)", t.w_box, "dialog --infobox",
                         t.d_box, wall_ms, "ms", "—"));
  rows.push_back(compare("bytes written for the box, start to exit", t.w_box, "dialog --infobox",
                         t.d_box, bytes, "B", "—"));
}

// 4. The demo's drawing on CGA beside EGA: the CGA runs are long, so there are fewer of them,
// each followed by an EGA run.
void demo_figures(const Options& o, const Shows& s, TerminalRuns& t, std::vector<Row>& rows) {
  const PtyJob c = job({o.winshow, "-C", s.demo_drawing, "--display", "cga"});
  const PtyJob e = job({o.winshow, "-C", s.demo_drawing, "--display", "ega"});
  const PtyJob p = job({o.winshow, "-C", s.demo_plain, "--display", "ega"});
  for (int i = 0; i < std::max(o.runs, o.long_runs); ++i) {
    if (i < o.long_runs) {
      progress("the demo on CGA, run " + std::to_string(i + 1) + " of " +
               std::to_string(o.long_runs));
      t.cga.push_back(run_one(c));
    }
    if (i < o.runs) {
      t.ega.push_back(run_one(e));
      t.plain.push_back(run_one(p));
    }
  }
  rows.push_back(compare("CPU of the demo's drawing on CGA (anchor: on EGA)", t.cga, "EGA", t.ega,
                         cpu_s, "s", "≤ 2× EGA"));
  rows.push_back(compare("wall time of the demo's drawing on CGA (anchor: on EGA)", t.cga, "EGA",
                         t.ega, wall_s, "s", "CGA within 5 % of its time before the idle work"));
  rows.push_back(compare("CPU of the demo's drawing on EGA (anchor: its exploding windows plain)",
                         t.ega, "plain windows", t.plain, cpu_s, "s", "≤ 2× plain windows"));
  rows.push_back(compare("wall time of the demo's drawing on EGA (anchor: its exploding windows plain)",
                         t.ega, "plain windows", t.plain, wall_s, "s", "—"));
}

// 3. Peak RSS, from the runs above.
void memory_figures(const TerminalRuns& t, std::vector<Row>& rows) {
  rows.push_back(
      compare("peak RSS, the box", t.w_box, "dialog --infobox", t.d_box, rss_mib, "MiB", "—"));
  rows.push_back(compare("peak RSS, the 10 s pause", t.w_pause, "dialog --pause", t.d_pause,
                         rss_mib, "MiB", "—", std::to_string(t.w_pause.size()) + " pairs"));
  rows.push_back(compare("peak RSS, the terminal demo on EGA", t.ega, "dialog --infobox", t.d_box,
                         rss_mib, "MiB", "≤ 1.0× dialog"));
  rows.push_back(compare("peak RSS, the terminal demo on CGA", t.cga, "dialog --infobox", t.d_box,
                         rss_mib, "MiB", "≤ 1.0× dialog"));
}

// 6. Bytes to the terminal for the demo against a full repaint per frame. The frames are
// counted from the one that brings the first text (the terminal's set-up may come a moment
// earlier, as a burst of its own); a full repaint is every byte up to the end of that frame in
// the EGA runs, set-up included.
void repaint_figures(const TerminalRuns& t, std::vector<Row>& rows) {
  for (const Runs* set : {&t.ega, &t.cga})
    for (const PtyResult& r : *set)
      if (r.output.first_text_frame() < 0) fail("a demo run wrote no visible text");
  const Measure first_paint = [](const PtyResult& r) {
    size_t sum = 0;
    for (int i = 0; i <= r.output.first_text_frame(); ++i) sum += r.output.frames()[size_t(i)];
    return double(sum);
  };
  const Measure frames = [](const PtyResult& r) {
    return double(r.output.frames().size() - size_t(r.output.first_text_frame()));
  };
  const Spread repaint = spread_over(t.ega, first_paint);
  rows.push_back({"one full repaint: the EGA demo's first frame", format_spread(repaint, "B"), "—",
                  "—", "—", std::to_string(t.ega.size())});
  const Measure kib = [](const PtyResult& r) { return double(r.output.bytes()) / 1024; };
  const Measure naive_kib = [&](const PtyResult& r) { return frames(r) * repaint.median / 1024; };
  for (const Runs* set : {&t.ega, &t.cga}) {
    const Spread written = spread_over(*set, kib), naive = spread_over(*set, naive_kib);
    rows.push_back({"bytes to the terminal, the demo's drawing on " +
                        std::string(set == &t.ega ? "EGA" : "CGA") + ", " +
                        format_spread(spread_over(*set, frames), "frames"),
                    format_spread(written, "KiB"),
                    "frames × full repaint: " + format_spread(naive, "KiB"),
                    format_ratio(written, naive), "—", std::to_string(set->size())});
  }
}

// 5. Headless: the demo and `P 32767` beside a trivial process. A run of `P 32767` past the
// time limit is not repeated.
void headless_figures(const Options& o, const Shows& s, std::vector<Row>& rows) {
  const PtyJob t = job({"/bin/true"});
  const PtyJob h = job({o.winshow, "--headless", "-C", s.demo_headless});
  const PtyJob l = job({o.winshow, "--headless", "-C", s.long_pause}, o.limit_s);
  Runs tr, hr, lr;
  bool over = false;
  progress("headless: the demo, and P 32767 (limit " + format_number(o.limit_s) + " s)");
  for (int i = 0; i < o.runs; ++i) {
    tr.push_back(run_one(t));
    hr.push_back(run_one(h));
    if (!over) {
      PtyResult r = run_one(l, true);
      if (r.timed_out)
        over = true;
      else
        lr.push_back(r);
    }
  }
  rows.push_back(compare("headless demo without its installer, wall", hr, "/bin/true", tr, wall_ms,
                         "ms", "< 10 ms"));
  Row row = compare("headless `P 32767`, wall", lr, "/bin/true", tr, wall_ms, "ms", "< 50 ms");
  if (over) {
    row.winshow = "> " + format_number(o.limit_s) + " s (stopped)";
    row.ratio = "—";
    row.runs = "1 (over the limit) + " + std::to_string(tr.size());
  }
  rows.push_back(row);
}

// 7. Restacking against memcpy, from the existing benchmark.
void benchmark_figures(const Options& o, const std::string& log, std::vector<Row>& rows) {
  progress("winshow_bench, " + std::to_string(o.runs) + " repetitions");
  std::map<std::string, std::vector<double>> b = run_benchmark(o, o.runs, log);
  for (const std::string n : {"2", "8", "26"}) {
    const Spread a = spread_of(b["BM_ActivateBottom/" + n]);
    const Spread m = spread_of(b["BM_MemcpyOfAnActivation/" + n]);
    if (a.runs == 0 || m.runs == 0) fail("winshow_bench did not report the restacking of " + n);
    rows.push_back({"restacking the bottom of " + n + " windows, per activation",
                    format_spread(a, "ns"), "memcpy of the same bytes: " + format_spread(m, "ns"),
                    format_ratio(a, m), "—",
                    std::to_string(a.runs) + " + " + std::to_string(m.runs)});
  }
  const std::pair<const char*, const char*> alone[] = {
      {"BM_MoveTopWindow", "moving the top of 8 windows"},
      {"BM_OpenCloseShadowed", "opening and closing a shadowed window among 8"}};
  for (const auto& [name, what] : alone) {
    const Spread s = spread_of(b[name]);
    if (s.runs > 0)
      rows.push_back({what, format_spread(s, "ns"), "—", "—", "—", std::to_string(s.runs)});
  }
}

const char* const notes =
    "\nMedians (min–max) of the runs; the ratio is of the medians; runs: winshow + anchor, "
    "interleaved.\n"
    "- The box: a blue backdrop and a shadowed 40×5 window saying \"Please wait\", then `P 10` "
    "or `P 0`; dialog shows the same text in a box of the same size.\n"
    "- Visible text: a printable character other than a blank, outside control sequences.\n"
    "- The demo's drawing: examples/demo with every pause made `P 0` and without its `*` line "
    "(at a terminal the installer waits for Enter); headless, the demo keeps its pauses.\n"
    "- Frames: bursts of output with at least 0.5 ms of silence between them, counted from the "
    "one that brings the first text; updates that come closer together count as one, so the "
    "frame count, and with it the full-repaint anchor, can only come out low.\n";
}  // namespace

int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  const std::string out = absolute(o.out);
  const std::string out_dir = dir_of(out);
  make_dirs(out_dir + "/shows");
  const Shows shows = make_shows(o, out_dir + "/shows");
  const std::string header = "Made " + utc_now() + " on " + machine_line() + ".\nwinshow: `" +
                             shown(o.winshow) + "`; " + dialog_version(o) + ".\n\n";

  std::vector<Row> rows;
  TerminalRuns terminal;
  pause_figures(o, shows, terminal, rows);
  startup_figures(o, shows, terminal, rows);
  demo_figures(o, shows, terminal, rows);
  memory_figures(terminal, rows);
  repaint_figures(terminal, rows);
  headless_figures(o, shows, rows);
  benchmark_figures(o, out_dir + "/winshow_bench.log", rows);

  const std::string report = header + table(rows) + notes;
  write_file(out, report);
  std::fputs(report.c_str(), stdout);
  std::fprintf(stdout, "\n(written to %s)\n", o.out.c_str());
  return 0;
}
