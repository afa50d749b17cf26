#!/usr/bin/python3
"""make perf-web: the page of winshow --html measured side by side with its anchors, in one run.

    web_bench.py --winshow BIN --demo DIR [--runs N] [--before BIN] [--out REPORT.md]

Every figure is taken for the page and its anchor in the same run, their runs interleaved, in
Debian's Chromium (headless, one browser for all), and given as the median (min-max) of the runs:

- The page's size, raw and gzipped (level 9): the demo's page against a recording player page of
  the same show (its --record cast in a page with a small player of this benchmark's own: an
  80x25 grid of the cast's output, its few escape sequences, its times), and against a page
  that shows its --gif. A DOS emulator compiled to WebAssembly is only stated: its runtime alone
  is some megabytes, before the disk image it needs.
- Load to first frame: from the start of the navigation (performance.timeOrigin) to the
  animation frame after the screen first has content: for the page, the frame after its canvas
  is first drawn on; for the GIF page, the frame after its picture is decoded. Each run is a
  fresh window of the same browser.
- CPU of the page's renderer process while a pause waits (a show of one window and P 12), from
  1 s to 9 s after the pause begins, against the GIF page of the same show over the same time
  and an empty page: the CPU time of every renderer process of the browser (only the one page is
  open), from /proc/PID/task/*/schedstat, as a share of one core.
- The demo's drawing on CGA (every pause made P 0 and the "*" line left out): the renderer's
  CPU as a share of one core from a second after the start (the load and the compiling of the
  program, in the first second, are the load's figure) to the end of the show, and the wall
  time from the play's start to the end of the show,
  against the wall time of the same show in a terminal (winshow in a pseudo-terminal of 80x25,
  TERM=xterm-256color, from the start of the process to its end).

With --before BIN, the pages of another build of winshow (an earlier version) are measured in the
same run too, and its CGA drawing in the terminal, their runs interleaved with the others, and
the table gains a column for them (its page's wall time against its own terminal's).
"""
import argparse
import base64
import fcntl
import gzip
import json
import os
import pty
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

# A recording player of this benchmark's own: the cast's output drawn into an 80x25 grid of
# spans, at the cast's times. It knows the sequences --record writes: cursor position, erase,
# the cursor's visibility, and SGR with 256 colours.
CAST_PLAYER = r"""
(function () {
  var pal = [0x000000,0x800000,0x008000,0x808000,0x000080,0x800080,0x008080,0xc0c0c0,
             0x808080,0xff0000,0x00ff00,0xffff00,0x0000ff,0xff00ff,0x00ffff,0xffffff];
  var lv = [0, 95, 135, 175, 215, 255];
  for (var i = 16; i < 232; ++i) { var n = i - 16; pal.push(lv[(n / 36 | 0) % 6] << 16 | lv[(n / 6 | 0) % 6] << 8 | lv[n % 6]); }
  for (var g = 0; g < 24; ++g) { var v = 8 + 10 * g; pal.push(v << 16 | v << 8 | v); }
  var css = function (c) { return "#" + (0x1000000 + pal[c]).toString(16).slice(1); };
  var W = 80, H = 25, cells = [], row = 0, col = 0, fg = 7, bg = 0;
  var clear = function () { for (var i = 0; i < W * H; ++i) cells[i] = [" ", 7, 0]; };
  clear();
  var screen = document.getElementById("screen");
  var draw = function () {
    var html = "";
    for (var r = 0; r < H; ++r) {
      for (var c = 0; c < W; ++c) {
        var x = cells[r * W + c];
        var ch = x[0] === "<" ? "&lt;" : x[0] === "&" ? "&amp;" : x[0];
        html += '<span style="color:' + css(x[1]) + ";background:" + css(x[2]) + '">' + ch + "</span>";
      }
      html += "\n";
    }
    screen.innerHTML = html;
  };
  var sgr = function (args) {
    var a = args.length ? args.split(";").map(Number) : [0];
    for (var i = 0; i < a.length; ++i) {
      if (a[i] === 0) { fg = 7; bg = 0; }
      else if (a[i] === 38 && a[i + 1] === 5) { fg = a[i + 2]; i += 2; }
      else if (a[i] === 48 && a[i + 1] === 5) { bg = a[i + 2]; i += 2; }
    }
  };
  var out = function (s) {
    for (var i = 0; i < s.length; ++i) {
      var ch = s[i];
      if (ch === "\x1b" && s[i + 1] === "[") {
        var j = i + 2;
        while (j < s.length && !/[A-Za-z]/.test(s[j])) ++j;
        var args = s.slice(i + 2, j), f = s[j];
        if (f === "H") { var p = args.split(";"); row = (+p[0] || 1) - 1; col = (+p[1] || 1) - 1; }
        else if (f === "J") clear();
        else if (f === "m") sgr(args);
        i = j;
      } else if (ch === "\r") col = 0;
      else if (ch === "\n") row = Math.min(row + 1, H - 1);
      else if (row < H && col < W) cells[row * W + col++] = [ch, fg, bg];
    }
  };
  var events = CAST.split("\n").slice(1).filter(Boolean).map(JSON.parse), start = performance.now();
  var next = 0;
  var step = function () {
    var t = (performance.now() - start) / 1000;
    while (next < events.length && events[next][0] <= t) out(events[next++][2]);
    draw();
    if (next < events.length) setTimeout(step, Math.max(0, (events[next][0] - t) * 1000));
  };
  step();
})();
"""


def cast_page(cast):
    return ("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>cast</title>"
            "<style>body{margin:0;background:#000}pre{font:16px/16px monospace;margin:0}</style>"
            "</head><body><pre id=\"screen\"></pre><script>var CAST = " +
            json.dumps(cast).replace("<", "\\u003c") + ";</script><script>" + CAST_PLAYER +
            "</script></body></html>")


def gif_page(gif):
    return ("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>gif</title>"
            "<style>body{margin:0;background:#000}</style></head><body>"
            "<img id=\"g\" width=\"720\" height=\"400\" alt=\"the show\" src=\"data:image/gif;base64," +
            base64.b64encode(gif).decode() + "\"><script>document.getElementById('g').decode()"
            ".then(function () { requestAnimationFrame(function () { window.firstFrame = "
            "performance.now(); }); });</script></body></html>")


def median_text(values, unit, scale=1.0, digits=3):
    v = [x * scale for x in values]
    fmt = "%%.%dg" % digits
    return (fmt + " %s (" + fmt + "–" + fmt + ")") % (statistics.median(v), unit, min(v), max(v))


class Browser:
    def __init__(self, tmp):
        o = webdriver.ChromeOptions()
        o.binary_location = "/usr/bin/chromium"
        args = ["--headless=new", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--window-size=1000,700", "--user-data-dir=" + tempfile.mkdtemp(prefix="profile-", dir=tmp)]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        for a in args:
            o.add_argument(a)
        self.service = Service("/usr/bin/chromedriver")
        self.driver = webdriver.Chrome(service=self.service, options=o)

    def renderers(self):
        """The pids of the browser's renderer processes."""
        root = self.service.process.pid
        children = {}
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % pid) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(pid))
            except OSError:
                continue
        found, todo = [], [root]
        while todo:
            p = todo.pop()
            for c in children.get(p, []):
                todo.append(c)
                try:
                    with open("/proc/%d/cmdline" % c, "rb") as f:
                        if b"--type=renderer" in f.read():
                            found.append(c)
                except OSError:
                    pass
        return found

    def renderer_cpu_ns(self):
        total = 0
        for pid in self.renderers():
            try:
                for tid in os.listdir("/proc/%d/task" % pid):
                    with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                        total += int(f.read().split()[0])
            except OSError:
                pass
        return total

    def load(self, path):
        """Opens PATH in a fresh window, closing the one before."""
        d = self.driver
        old = d.current_window_handle
        d.switch_to.new_window("window")
        d.switch_to.window(old)
        d.close()
        d.switch_to.window(d.window_handles[-1])
        d.get("file://" + os.path.abspath(path))

    def wait(self, script, seconds, every=0.25):
        """Runs SCRIPT in the page EVERY seconds until it gives a true value. Each look is work
        for the page's renderer, so it is rare: the times measured are the page's own."""
        end = time.time() + seconds
        while time.time() < end:
            v = self.driver.execute_script(script)
            if v:
                return v
            time.sleep(every)
        raise RuntimeError("timed out waiting for: " + script)

    def quit(self):
        self.driver.quit()


def terminal_wall(winshow, show, display):
    """Seconds from the start of winshow in an 80x25 pseudo-terminal to its end."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    start = time.monotonic()
    p = subprocess.Popen([winshow, "-C", show, "--display", display], stdin=slave, stdout=slave,
                         stderr=slave, env=env, start_new_session=True)
    os.close(slave)

    def drain():
        try:
            while os.read(master, 65536):
                pass
        except OSError:
            pass
    t = threading.Thread(target=drain)
    t.start()
    p.wait()
    wall = time.monotonic() - start
    os.close(master)
    t.join()
    return wall


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--winshow", required=True)
    ap.add_argument("--demo", required=True)
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--out", default="")
    ap.add_argument("--only", default="", help="size, load, pause or cga: that figure alone")
    ap.add_argument("--before", default="", help="another winshow whose pages are measured beside")
    o = ap.parse_args()
    tmp = tempfile.mkdtemp(prefix="winshow-web-bench-")
    rows = []
    before = {}  # figure: the earlier build's value, with --before

    try:
        def run(args, winshow=None):
            subprocess.run([winshow or o.winshow] + args, check=True, capture_output=True)

        def both(args_of):
            """Runs winshow (and the earlier build, with --before) with args_of(suffix)."""
            run(args_of(""))
            if o.before:
                run(args_of("-before"), o.before)

        page = os.path.join(tmp, "demo.html")
        both(lambda x: ["--html", os.path.join(tmp, "demo%s.html" % x), "-C", o.demo])
        run(["--headless", "-C", o.demo, "--record", os.path.join(tmp, "demo.cast"), "--gif", os.path.join(tmp, "demo.gif")])
        cast = open(os.path.join(tmp, "demo.cast"), encoding="utf-8").read()
        gif = open(os.path.join(tmp, "demo.gif"), "rb").read()
        pages = {"ours": open(page, "rb").read(), "cast": cast_page(cast).encode(), "gif": gif_page(gif).encode()}
        if o.before:
            pages["before"] = open(os.path.join(tmp, "demo-before.html"), "rb").read()
        for name, data in pages.items():
            with open(os.path.join(tmp, name + ".html"), "wb") as f:
                f.write(data)
        raw = {k: len(v) for k, v in pages.items()}
        gz = {k: len(gzip.compress(v, 9)) for k, v in pages.items()}
        if o.before:
            before["the demo's page, raw"] = "%.1f KB" % (raw["before"] / 1000)
            before["the demo's page, gzipped (-9)"] = "%.1f KB" % (gz["before"] / 1000)
        rows.append(("the demo's page, raw", "%.1f KB" % (raw["ours"] / 1000),
                     "cast + player page: %.1f KB; GIF page: %.1f KB; a DOS emulator in WebAssembly: several MB (stated, not run)" % (raw["cast"] / 1000, raw["gif"] / 1000),
                     "%.2f× the cast page" % (raw["ours"] / raw["cast"]), "≤ 200 KB", "1"))
        rows.append(("the demo's page, gzipped (-9)", "%.1f KB" % (gz["ours"] / 1000),
                     "cast + player page: %.1f KB; GIF page: %.1f KB" % (gz["cast"] / 1000, gz["gif"] / 1000),
                     "%.2f× the cast page" % (gz["ours"] / gz["cast"]), "≤ 80 KB", "1"))

        browser = Browser(tmp)
        try:
            first = {"ours": [], "gif": [], "before": []}
            ours_first = "return window.winshowPage && window.winshowPage.firstFrame"
            loads = [("ours", ours_first), ("gif", "return window.firstFrame")]
            if o.before:
                loads.append(("before", ours_first))
            for _ in range(o.runs if o.only in ("", "load") else 0):
                for name, script in loads:
                    browser.load(os.path.join(tmp, name + ".html"))
                    first[name].append(browser.wait(script, 20))
            if first["before"]:
                before["load to first frame, headless Chromium"] = median_text(first["before"], "ms")
            if first["ours"]:
                m_ours, m_gif = statistics.median(first["ours"]), statistics.median(first["gif"])
                rows.append(("load to first frame, headless Chromium", median_text(first["ours"], "ms"),
                             "the GIF page: " + median_text(first["gif"], "ms"), "%.2f×" % (m_ours / m_gif),
                             "≤ 50 ms", "%d + %d" % (o.runs, o.runs)))

            # A pause of 12 s: the page, the GIF of the same show, an empty page.
            pause_dir = os.path.join(tmp, "pause")
            os.makedirs(pause_dir)
            with open(os.path.join(pause_dir, "install.win"), "wb") as f:
                f.write("B \u2592,1,7\nOA 0,8,20,40,6,1,15,1,14,0,0\nLAC 2,Please wait\nP 12\n".encode("cp437"))
            both(lambda x: ["--html", os.path.join(tmp, "pause%s.html" % x), "-C", pause_dir])
            run(["--headless", "-C", pause_dir, "--gif", os.path.join(tmp, "pause.gif")])
            with open(os.path.join(tmp, "pause-gif.html"), "wb") as f:
                f.write(gif_page(open(os.path.join(tmp, "pause.gif"), "rb").read()).encode())
            with open(os.path.join(tmp, "empty.html"), "w") as f:
                f.write("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>empty</title></head><body></body></html>")
            idle = {"pause": [], "pause-gif": [], "empty": []}
            if o.before:
                idle["pause-before"] = []
            pause_runs = max(3, o.runs // 3)
            for _ in range(pause_runs if o.only in ("", "pause") else 0):
                for name in idle:
                    browser.load(os.path.join(tmp, name + ".html"))
                    if name in ("pause", "pause-before"):
                        browser.wait("return window.winshowPage.pause === 1", 10)
                    time.sleep(1.0)
                    c0, t0 = browser.renderer_cpu_ns(), time.monotonic()
                    time.sleep(8.0)
                    c1, t1 = browser.renderer_cpu_ns(), time.monotonic()
                    idle[name].append((c1 - c0) / 1e9 / (t1 - t0))
            if idle.get("pause-before"):
                before["renderer CPU in a 12 s pause, 1 to 9 s in, share of a core"] = median_text(idle["pause-before"], "%", 100)
            if idle["pause"]:
                rows.append(("renderer CPU in a 12 s pause, 1 to 9 s in, share of a core",
                             median_text(idle["pause"], "%", 100),
                             "the GIF page: %s; an empty page: %s" % (median_text(idle["pause-gif"], "%", 100), median_text(idle["empty"], "%", 100)),
                             "%.2f× the GIF page" % (statistics.median(idle["pause"]) / max(1e-12, statistics.median(idle["pause-gif"]))),
                             "≤ 1 %", "%d × %d" % (pause_runs, len(idle))))

            # The demo's drawing on CGA, without its pauses and its installer.
            drawing = os.path.join(tmp, "drawing")
            os.makedirs(drawing)
            with open(os.path.join(o.demo, "install.win"), "rb") as f:
                lines = f.read().split(b"\n")
            kept = [b"P 0" if l.startswith(b"P") else l for l in lines if not l.startswith(b"*")]
            with open(os.path.join(drawing, "install.win"), "wb") as f:
                f.write(b"\n".join(kept))
            both(lambda x: ["--html", os.path.join(tmp, "drawing%s.html" % x), "-C", drawing, "--display", "cga"])
            cga = {"cpu": [], "wall": [], "terminal": [], "cpu-before": [], "wall-before": [],
                   "terminal-before": []}
            draw_runs = max(3, o.runs // 3)
            for _ in range(draw_runs if o.only in ("", "cga") else 0):
                for x in ("", "-before") if o.before else ("",):
                    browser.load(os.path.join(tmp, "drawing%s.html" % x))
                    # The page's load and the compiling of its program are the load's figure:
                    # the drawing's CPU is counted from a second after the start to the end.
                    time.sleep(1.0)
                    c0, t0 = browser.renderer_cpu_ns(), time.monotonic()
                    times = browser.wait("var p = window.winshowPage; return p && p.ended && [p.startedAt, p.endedAt]", 120)
                    c1, t1 = browser.renderer_cpu_ns(), time.monotonic()
                    cga["wall" + x].append((times[1] - times[0]) / 1000)
                    cga["cpu" + x].append((c1 - c0) / 1e9 / (t1 - t0))
                cga["terminal"].append(terminal_wall(o.winshow, drawing, "cga"))
                if o.before:
                    cga["terminal-before"].append(terminal_wall(o.before, drawing, "cga"))
            if cga["cpu-before"]:
                before["renderer CPU during the demo's CGA drawing (from 1 s in), share of a core"] = median_text(cga["cpu-before"], "%", 100)
                before["wall time of the demo's CGA drawing"] = "%s; in a terminal: %s (%.3f×)" % (
                    median_text(cga["wall-before"], "s", digits=4), median_text(cga["terminal-before"], "s", digits=4),
                    statistics.median(cga["wall-before"]) / statistics.median(cga["terminal-before"]))
            if cga["cpu"]:
                rows.append(("renderer CPU during the demo's CGA drawing (from 1 s in), share of a core",
                             median_text(cga["cpu"], "%", 100), "—", "—", "≤ 10 %", "%d" % draw_runs))
                rows.append(("wall time of the demo's CGA drawing", median_text(cga["wall"], "s", digits=4),
                             "in a terminal: " + median_text(cga["terminal"], "s", digits=4),
                             "%.3f×" % (statistics.median(cga["wall"]) / statistics.median(cga["terminal"])),
                             "within 5 % of the terminal's", "%d + %d" % (draw_runs, draw_runs)))
        finally:
            browser.quit()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    version = subprocess.run(["/usr/bin/chromium", "--version"], capture_output=True, text=True).stdout.strip()
    load = os.getloadavg()[0]
    report = ["Made %s UTC, nproc %d, load average %.2f at the end; %s; winshow: `%s`." %
              (time.strftime("%Y-%m-%d %H:%M", time.gmtime()), os.cpu_count(), load, version, o.winshow), "",
              "| figure | the page | anchor | page / anchor | goal | runs |", "|---|---|---|---|---|---|"]
    if o.before:
        report[-2:] = ["| figure | the page | anchor | page / anchor | goal | runs | the page of `%s` |" % o.before,
                       "|---|---|---|---|---|---|---|"]
        rows = [r + (before.get(r[0], "—"),) for r in rows]
    report += ["| %s |" % " | ".join(r) for r in rows]
    report += ["", "Medians (min–max) of the runs; runs of the page and its anchors interleaved; the CPU counts every renderer process of the browser (only the page measured is open)."]
    text = "\n".join(report) + "\n"
    print(text)
    if o.out:
        os.makedirs(os.path.dirname(o.out) or ".", exist_ok=True)
        with open(o.out, "w") as f:
            f.write(text)


main()
