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
//      runs (3), interleaved with the first EGA runs.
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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    if (a == "--winshow") o.winshow = value();
    else if (a == "--bench") o.bench = value();
    else if (a == "--dialog") o.dialog = value();
    else if (a == "--demo") o.demo = value();
    else if (a == "--out") o.out = value();
    else if (a == "--runs") o.runs = count(1);
    else if (a == "--long-runs") o.long_runs = count(1);
    else if (a == "--limit") o.limit_s = count(1);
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
  fail("run failed (status " + std::to_string(r.exit_code) + ", signal " + std::to_string(r.signal) +
       "):" + cmd);
}

// The result of running J alone (one past its time limit is returned when MAY_TIME_OUT).
PtyResult run_one(const PtyJob& j, bool may_time_out = false) {
  PtyResult r = run_in_ptys({j})[0];
  if (!(r.timed_out && may_time_out)) check_ok(r, j);
  return r;
}

std::vector<double> pick(const std::vector<PtyResult>& rs, const std::function<double(const PtyResult&)>& f) {
  std::vector<double> v;
  for (const PtyResult& r : rs) v.push_back(f(r));
  return v;
}

struct Row {
  std::string figure, winshow, anchor, ratio, goal, runs;
};

std::string table(const std::vector<Row>& rows) {
  std::string t = "| figure | winshow | anchor | winshow / anchor | goal | runs |\n"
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
std::string capture(const std::vector<std::string>& argv, const std::string& err_path, int* status) {
  int fds[2];
  if (pipe(fds) != 0) fail("pipe");
  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    dup2(fds[1], 1);
    const int err = err_path.empty() ? fds[1] : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
  const std::string csv =
      capture({o.bench, "--benchmark_format=csv", "--benchmark_repetitions=" + std::to_string(repetitions),
               "--benchmark_min_time=0.05", "--benchmark_enable_random_interleaving=true"},
              log, &status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fail("the benchmark failed: " + o.bench + " (see " + log + ")");
  std::map<std::string, std::vector<double>> by_name;
  for (const BenchmarkRun& r : parse_benchmark_csv(csv)) by_name[r.name].push_back(r.real_time_ns);
  return by_name;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  const std::string out_dir = dir_of(absolute(o.out));
  const std::string shows = out_dir + "/shows";
  make_dirs(shows);

  // The shows the runs play.
  const std::string box = "B  ,1,7\nOA 500,9,20,38,3,7,0,7,0,0,0\nLAC 1,Please wait\n";
  const std::string box_pause = make_show(shows, "box_pause", box + "P 10\n");
  const std::string box_now = make_show(shows, "box_now", box + "P 0\n");
  const std::string long_pause = make_show(shows, "long_pause", "P 32767\n");
  const std::string demo_script = read_file(o.demo + "/install.win");
  const std::string demo_drawing = make_show(shows, "demo_drawing", demo_copy(demo_script, true));
  const std::string demo_headless = make_show(shows, "demo_headless", demo_copy(demo_script, false));
  const std::string dialog_text = "Please wait";
  const std::string stamp = utc_now();
  const std::string machine = machine_line();

  std::vector<Row> rows;
  const std::string n_runs = std::to_string(o.runs);

  // 1. A 10 s pause, beside dialog --pause started at the same moment. The steady part of the
  // pause is what counts: CPU and sleeps are sampled at 1.5 s and 7.5 s after the start, inside
  // both programs' pauses, and the whole run (wait4) is given as well.
  std::vector<PtyResult> w_pause, d_pause;
  {
    PtyJob w = job({o.winshow, "-C", box_pause});
    PtyJob d = job({o.dialog, "--pause", dialog_text, "8", "40", "10"});
    w.sample_at = d.sample_at = {window_from_s, window_to_s};
    for (int i = 0; i < o.runs; ++i) {
      progress("10 s pause beside dialog --pause, run " + std::to_string(i + 1) + " of " + n_runs);
      const bool w_first = i % 2 == 0;
      std::vector<PtyResult> r = run_in_ptys(w_first ? std::vector<PtyJob>{w, d} : std::vector<PtyJob>{d, w});
      const PtyResult& rw = w_first ? r[0] : r[1];
      const PtyResult& rd = w_first ? r[1] : r[0];
      check_ok(rw, w);
      check_ok(rd, d);
      for (const PtyResult* p : {&rw, &rd})
        if (p->samples.size() != 2 || !p->samples[0].ok || !p->samples[1].ok)
          fail("a pause ended before " + format_number(window_to_s) + " s, or /proc could not be read");
      w_pause.push_back(rw);
      d_pause.push_back(rd);
    }
    const std::string runs = n_runs + " pairs";
    auto span = [](const PtyResult& r) { return r.samples[1].t - r.samples[0].t; };
    auto share = [&](const PtyResult& r) { return 100 * (r.samples[1].cpu_s - r.samples[0].cpu_s) / span(r); };
    auto wakeups = [&](const PtyResult& r) { return double(r.samples[1].voluntary - r.samples[0].voluntary) / span(r); };
    auto cpu_ms = [](const PtyResult& r) { return r.cpu_s() * 1e3; };
    auto wall = [](const PtyResult& r) { return r.wall_s; };
    char window_text[32];
    std::snprintf(window_text, sizeof window_text, "%.1f to %.1f s", window_from_s, window_to_s);
    const std::string window = window_text;
    Spread ws = spread_of(pick(w_pause, share)), ds = spread_of(pick(d_pause, share));
    rows.push_back({"CPU in a 10 s pause, share of a core from " + window, format_spread(ws, "%"),
                    "dialog --pause: " + format_spread(ds, "%"), format_ratio(ws, ds),
                    "≤ 0.5× dialog --pause", runs});
    Spread wk = spread_of(pick(w_pause, wakeups)), dk = spread_of(pick(d_pause, wakeups));
    rows.push_back({"wake-ups in the pause from " + window + " (voluntary context switches)",
                    format_spread(wk, "/s"), "dialog --pause: " + format_spread(dk, "/s"),
                    format_ratio(wk, dk), "—", runs});
    Spread wc = spread_of(pick(w_pause, cpu_ms)), dc = spread_of(pick(d_pause, cpu_ms));
    rows.push_back({"CPU of the whole pause run, user + sys", format_spread(wc, "ms"),
                    "dialog --pause: " + format_spread(dc, "ms"), format_ratio(wc, dc), "—", runs});
    Spread ww = spread_of(pick(w_pause, wall)), dw = spread_of(pick(d_pause, wall));
    rows.push_back({"wall time of the pause run (`P 10`: 10 changes of the seconds, the first at once)",
                    format_spread(ww, "s"), "dialog --pause: " + format_spread(dw, "s"),
                    format_ratio(ww, dw), "unchanged", runs});
  }

  // 2. Start-up to the first text and bytes written, beside dialog --infobox.
  std::vector<PtyResult> w_box, d_box;
  {
    const PtyJob w = job({o.winshow, "-C", box_now});
    const PtyJob d = job({o.dialog, "--infobox", dialog_text, "5", "40"});
    progress("start-up beside dialog --infobox, " + n_runs + " runs each");
    for (int i = 0; i < o.runs; ++i) {
      w_box.push_back(run_one(w));
      d_box.push_back(run_one(d));
    }
    for (const auto* set : {&w_box, &d_box})
      for (const PtyResult& r : *set)
        if (r.output.first_text_s() < 0) fail("a start-up run wrote no visible text");
    const std::string runs = n_runs + " + " + n_runs;
    auto first_text = [](const PtyResult& r) { return r.output.first_text_s() * 1e3; };
    auto bytes = [](const PtyResult& r) { return double(r.output.bytes()); };
    auto wall = [](const PtyResult& r) { return r.wall_s * 1e3; };
    Spread wf = spread_of(pick(w_box, first_text)), df = spread_of(pick(d_box, first_text));
    rows.push_back({"start-up to first visible text (a shadowed box)", format_spread(wf, "ms"),
                    "dialog --infobox: " + format_spread(df, "ms"), format_ratio(wf, df),
                    "≤ 1.0× dialog --infobox", runs});
    Spread ww = spread_of(pick(w_box, wall)), dw = spread_of(pick(d_box, wall));
    rows.push_back({"start to exit (the box is the whole show)", format_spread(ww, "ms"),
                    "dialog --infobox: " + format_spread(dw, "ms"), format_ratio(ww, dw), "—", runs});
    Spread wb = spread_of(pick(w_box, bytes)), db = spread_of(pick(d_box, bytes));
    rows.push_back({"bytes written for the box, start to exit", format_spread(wb, "B"),
                    "dialog --infobox: " + format_spread(db, "B"), format_ratio(wb, db), "—", runs});
  }

  // 4. The demo's drawing on CGA and on EGA (and the figures of 3 and 6 from the same runs).
  std::vector<PtyResult> cga, ega;
  {
    const PtyJob c = job({o.winshow, "-C", demo_drawing, "--display", "cga"});
    const PtyJob e = job({o.winshow, "-C", demo_drawing, "--display", "ega"});
    const int n = o.runs > o.long_runs ? o.runs : o.long_runs;
    for (int i = 0; i < n; ++i) {
      if (i < o.long_runs) {
        progress("demo on CGA, run " + std::to_string(i + 1) + " of " + std::to_string(o.long_runs));
        cga.push_back(run_one(c));
      }
      if (i < o.runs) ega.push_back(run_one(e));
    }
  }

  // 3. Peak RSS.
  {
    auto rss = [](const PtyResult& r) { return double(r.max_rss_kb) / 1024; };
    Spread dib = spread_of(pick(d_box, rss)), dps = spread_of(pick(d_pause, rss));
    Spread wb = spread_of(pick(w_box, rss)), wp = spread_of(pick(w_pause, rss));
    Spread we = spread_of(pick(ega, rss)), wc = spread_of(pick(cga, rss));
    const std::string anchor = "dialog --infobox: " + format_spread(dib, "MiB");
    rows.push_back({"peak RSS, the box", format_spread(wb, "MiB"), anchor, format_ratio(wb, dib), "—",
                    n_runs + " + " + n_runs});
    rows.push_back({"peak RSS, the 10 s pause", format_spread(wp, "MiB"),
                    "dialog --pause: " + format_spread(dps, "MiB"), format_ratio(wp, dps), "—",
                    n_runs + " pairs"});
    rows.push_back({"peak RSS, terminal demo (EGA)", format_spread(we, "MiB"), anchor,
                    format_ratio(we, dib), "≤ 1.0× dialog", std::to_string(ega.size()) + " + " + n_runs});
    rows.push_back({"peak RSS, terminal demo (CGA)", format_spread(wc, "MiB"), anchor,
                    format_ratio(wc, dib), "≤ 1.0× dialog", std::to_string(cga.size()) + " + " + n_runs});
  }

  // 4. (rows) CPU and wall of the demo.
  {
    const std::string runs = std::to_string(cga.size()) + " + " + std::to_string(ega.size());
    auto cpu = [](const PtyResult& r) { return r.cpu_s(); };
    auto wall = [](const PtyResult& r) { return r.wall_s; };
    Spread cc = spread_of(pick(cga, cpu)), ec = spread_of(pick(ega, cpu));
    rows.push_back({"CPU of the demo's drawing, CGA (anchor: EGA)", format_spread(cc, "s"),
                    "EGA: " + format_spread(ec, "s"), format_ratio(cc, ec), "≤ 2× EGA", runs});
    Spread cw = spread_of(pick(cga, wall)), ew = spread_of(pick(ega, wall));
    rows.push_back({"wall time of the demo's drawing, CGA (anchor: EGA)", format_spread(cw, "s"),
                    "EGA: " + format_spread(ew, "s"), format_ratio(cw, ew),
                    "CGA within 5 % of its time before the idle work", runs});
  }

  // 6. Bytes to the terminal for the demo against a full repaint per frame. The frames are
  // counted from the one that brings the first text (the terminal's set-up may come a moment
  // earlier, as a burst of its own); a full repaint is every byte up to the end of that frame in
  // the EGA runs, set-up included.
  {
    auto first_paint = [](const PtyResult& r) {
      const int at = r.output.first_text_frame();
      size_t sum = 0;
      for (int i = 0; i <= at; ++i) sum += r.output.frames()[size_t(i)];
      return double(sum);
    };
    auto frames = [](const PtyResult& r) {
      return double(r.output.frames().size() - size_t(r.output.first_text_frame()));
    };
    for (const auto* set : {&ega, &cga})
      for (const PtyResult& r : *set)
        if (r.output.first_text_frame() < 0) fail("a demo run wrote no visible text");
    const Spread repaint = spread_of(pick(ega, first_paint));
    auto bytes = [](const PtyResult& r) { return double(r.output.bytes()) / 1024; };
    auto naive = [&](const PtyResult& r) { return frames(r) * repaint.median / 1024; };
    rows.push_back({"one full repaint: the EGA demo's first frame", format_spread(repaint, "B"), "—", "—",
                    "—", std::to_string(ega.size())});
    for (const auto* set : {&ega, &cga}) {
      const std::string name = set == &ega ? "EGA" : "CGA";
      Spread b = spread_of(pick(*set, bytes)), nv = spread_of(pick(*set, naive));
      rows.push_back({"bytes to the terminal, the demo's drawing on " + name + ", " +
                          format_spread(spread_of(pick(*set, frames)), "frames"),
                      format_spread(b, "KiB"), "frames × full repaint: " + format_spread(nv, "KiB"),
                      format_ratio(b, nv), "—", std::to_string(set->size())});
    }
  }

  // 5. Headless.
  {
    const PtyJob t = job({"/bin/true"});
    const PtyJob h = job({o.winshow, "--headless", "-C", demo_headless});
    const PtyJob l = job({o.winshow, "--headless", "-C", long_pause}, o.limit_s);
    std::vector<PtyResult> tr, hr, lr;
    bool long_over = false;
    progress("headless demo and P 32767 (limit " + format_number(o.limit_s) + " s)");
    for (int i = 0; i < o.runs; ++i) {
      tr.push_back(run_one(t));
      hr.push_back(run_one(h));
      if (!long_over) {
        PtyResult r = run_one(l, true);
        if (r.timed_out) long_over = true;
        else lr.push_back(r);
      }
    }
    auto wall_ms = [](const PtyResult& r) { return r.wall_s * 1e3; };
    Spread ts = spread_of(pick(tr, wall_ms)), hs = spread_of(pick(hr, wall_ms));
    const std::string anchor = "/bin/true: " + format_spread(ts, "ms");
    rows.push_back({"headless demo without its installer, wall", format_spread(hs, "ms"), anchor,
                    format_ratio(hs, ts), "< 10 ms", n_runs + " + " + n_runs});
    Spread ls = spread_of(pick(lr, wall_ms));
    rows.push_back({"headless `P 32767`, wall",
                    long_over ? "> " + format_number(o.limit_s) + " s (stopped)" : format_spread(ls, "ms"),
                    anchor, long_over ? "—" : format_ratio(ls, ts), "< 50 ms",
                    long_over ? "1 (over the limit) + " + n_runs : std::to_string(lr.size()) + " + " + n_runs});
  }

  // 7. Restacking against memcpy.
  {
    progress("winshow_bench, " + n_runs + " repetitions");
    std::map<std::string, std::vector<double>> b = run_benchmark(o, o.runs, out_dir + "/winshow_bench.log");
    for (const char* n : {"2", "8", "26"}) {
      Spread a = spread_of(b["BM_ActivateBottom/" + std::string(n)]);
      Spread m = spread_of(b["BM_MemcpyOfAnActivation/" + std::string(n)]);
      if (a.runs == 0 || m.runs == 0) fail("winshow_bench did not report the restacking of " + std::string(n));
      rows.push_back({"restacking the bottom of " + std::string(n) + " windows, per activation",
                      format_spread(a, "ns"), "memcpy of the same bytes: " + format_spread(m, "ns"),
                      format_ratio(a, m), "—", std::to_string(a.runs) + " + " + std::to_string(m.runs)});
    }
    const std::pair<const char*, const char*> alone[] = {
        {"BM_MoveTopWindow", "moving the top of 8 windows"},
        {"BM_OpenCloseShadowed", "opening and closing a shadowed window among 8"}};
    for (const auto& [name, what] : alone) {
      const Spread s = spread_of(b[name]);
      if (s.runs > 0) rows.push_back({what, format_spread(s, "ns"), "—", "—", "—", std::to_string(s.runs)});
    }
  }

  std::string report = "Made " + stamp + " on " + machine + ".\n" + "winshow: `" + o.winshow +
                       "`; " + dialog_version(o) + ".\n\n" + table(rows);
  report +=
      "\nMedians (min–max) of the runs; the ratio is of the medians; runs: winshow + anchor, "
      "interleaved.\n"
      "- The box: a blue backdrop and a shadowed 40×5 window saying \"Please wait\", then `P 10` "
      "or `P 0`; dialog shows the same text in a box of the same size.\n"
      "- Visible text: a printable character other than a blank, outside control sequences.\n"
      "- The demo's drawing: examples/demo with every pause made `P 0` and without its `*` line "
      "(in a terminal the installer waits for Enter); headless, the demo keeps its pauses.\n"
      "- Frames: bursts of output with at least 0.5 ms of silence between them, counted from the "
      "one that brings the first text.\n";
  make_dirs(out_dir);
  write_file(absolute(o.out), report);
  std::fputs(report.c_str(), stdout);
  std::fprintf(stdout, "\n(written to %s)\n", o.out.c_str());
  return 0;
}
