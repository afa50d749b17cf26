#!/usr/bin/python3
"""The pages of winshow --html, played in Debian's Chromium (headless), driven by chromedriver.

    browser_test.py --winshow BIN --png-rgba TOOL --source DIR GROUP [DISPLAY]

GROUP golden DISPLAY: every golden show (tests/golden/shows) on DISPLAY is written as a page and
  played in a window of one browser, all at once; the canvas as each pause begins, and at the
  end, must equal that pause's --png picture of the same show pixel for pixel. Keys end the
  pauses as soon as they begin (the show's keys file where it has one, else an x at every
  pause), typed into the page as key events when the page says a pause begins, as --keys hands
  them to the headless PC when the pause begins.
GROUP behaviour: the page on the browser's real clock, with keys typed at the browser (WebDriver
  key input, no click first): a pause of 30 s waits; a key ends it; Escape ends the show, whose
  last screen stays, and the page plays again; a key typed while a CGA drawing goes on ends the
  next pause at once; a pause of P 3 lasts what the PC's clock says; a key typed as the page
  opens, before its first frame, ends the first pause; jumping to pause N (the
  page's own control) shows what --from-pause N shows, and so does a page written with it; the
  screen's text is in the page; a "*" line says that no installer runs.
GROUP restarts: the demo played again 60 times in a browser of its own, each play left at another
  moment (at its first pause, while it draws, at the pause it jumped to, after it ended): with
  garbage collected, the renderers' memory after 60 plays must stay within 16 MB of what it was
  after 10, and only the playing instance may be alive (a play's instance that stays holds about
  1.6 MB).

In every group the page is opened from file://, and the browser must have made no network
request (no request but the page itself) and logged no console error. A failure prints what
differs: for pictures, the cells whose pixels differ.
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what, flush=True)


def check(ok, what):
    if not ok:
        fail(what)
    return ok


class Browser:
    """One headless Chromium with a window per page."""

    def __init__(self, tmp, extra_args=()):
        o = webdriver.ChromeOptions()
        o.binary_location = "/usr/bin/chromium"
        args = ["--headless=new", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                "--disable-backgrounding-occluded-windows", "--window-size=1000,700",
                "--user-data-dir=" + tempfile.mkdtemp(prefix="profile-", dir=tmp)]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        for a in args + list(extra_args):
            o.add_argument(a)
        o.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.service = Service("/usr/bin/chromedriver")
        self.driver = webdriver.Chrome(service=self.service, options=o)
        self.urls = set()
        self.first = True

    def open(self, path, test=True):
        """Opens PATH from file:// in a window of its own; gives the window's handle."""
        d = self.driver
        if self.first:
            self.first = False
        else:
            d.switch_to.new_window("window")
        url = "file://" + os.path.abspath(path) + ("#test" if test else "")
        self.urls.add(url.split("#")[0])
        d.get(url)
        return d.current_window_handle

    def run(self, handle, script, *args):
        self.driver.switch_to.window(handle)
        return self.driver.execute_script(script, *args)

    def check_quiet(self):
        """No request but the pages themselves, and no console error, in any window."""
        d = self.driver
        for entry in d.get_log("performance"):
            m = json.loads(entry["message"])["message"]
            if m.get("method") == "Network.requestWillBeSent":
                # Only what the pages ask for: the browser's own pages (a new window's) fetch
                # their resources too.
                if m["params"].get("documentURL", "").split("#")[0] not in self.urls:
                    continue
                url = m["params"]["request"]["url"].split("#")[0]
                check(url in self.urls or url.startswith("data:"),
                      "the page made a request for " + url[:120])
        for entry in d.get_log("browser"):
            check(entry["level"] not in ("SEVERE", "ERROR"),
                  "console: " + entry["message"][:300])

    def renderers_rss(self):
        """The resident memory of the browser's renderer processes, in bytes, all together."""
        children = {}
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/stat" % pid) as f:
                    children.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(pid)
            except OSError:
                continue
        total, todo = 0, [str(self.service.process.pid)]
        while todo:
            for c in children.get(int(todo.pop()), []):
                todo.append(c)
                try:
                    with open("/proc/%s/cmdline" % c, "rb") as f:
                        if b"--type=renderer" not in f.read():
                            continue
                    with open("/proc/%s/status" % c) as f:
                        total += next(int(l.split()[1]) * 1024 for l in f if l.startswith("VmRSS:"))
                except (OSError, StopIteration):
                    pass
        return total

    def quit(self):
        self.driver.quit()


def winshow(args, **kw):
    return subprocess.run([opts.winshow] + args, capture_output=True, text=True, **kw)


def make_page(out, show_dir, display, *extra):
    r = winshow(["--html", out, "-C", show_dir, "--display", display] + list(extra))
    check(r.returncode == 0, "winshow --html %s: status %d: %s" % (show_dir, r.returncode, r.stderr))
    return out


def pictures(show_dir, display, out, *extra):
    """The --png pictures of the show, headless: {pause number or "exit": RGBA bytes}."""
    r = winshow(["--headless", "--display", display, "--png", out, "-C", show_dir] + list(extra))
    check(r.returncode in (0, 1), "winshow --png %s: status %d: %s" % (show_dir, r.returncode, r.stderr))
    pics = {}
    for name in sorted(os.listdir(out)):
        p = subprocess.run([opts.png_rgba, os.path.join(out, name)], capture_output=True)
        header, _, pixels = p.stdout.partition(b"\n")
        check(p.returncode == 0 and header == b"720 400", "cannot decode " + name)
        key = name[:-4]
        pics[int(key) if key.isdigit() else key] = pixels
    return pics


# The page's name of a key of --keys (tests/golden's keys files).
PAGE_KEYS = {"Esc": "Escape", "Space": " ", "Comma": ",", "Equals": "=", "Up": "ArrowUp",
             "Down": "ArrowDown", "Left": "ArrowLeft", "Right": "ArrowRight"}


def keys_by_pause(listing):
    keys = {}
    for item in listing.split(","):
        n, _, k = item.partition("=")
        keys.setdefault(n, []).append(PAGE_KEYS.get(k, k))
    return keys


# Plays the page again with keys typed as each pause begins: KEYS maps pause numbers to the
# page's key names; null types x at every pause.
AUTOMATE = r"""
var keys = arguments[0], first = arguments[1], p = window.winshowPage;
var type = function (k) {
  document.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
};
p.onpause = function (n) { (keys ? keys[n] || [] : ["x"]).forEach(type); };
p.play(first);
"""

# CRC-32 of every capture, so that pictures are compared without carrying them.
CAPTURE_SUMS = r"""
var table = [];
for (var n = 0; n < 256; ++n) {
  var c = n;
  for (var k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  table[n] = c >>> 0;
}
var sums = {}, caps = window.winshowPage.captures;
Object.keys(caps).forEach(function (key) {
  var d = caps[key], crc = 0xFFFFFFFF;
  for (var i = 0; i < d.length; ++i) crc = table[(crc ^ d[i]) & 255] ^ (crc >>> 8);
  sums[key] = (crc ^ 0xFFFFFFFF) >>> 0;
});
return sums;
"""

CAPTURE_PIXELS = r"""
var d = window.winshowPage.captures[arguments[0]], s = "";
for (var i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
return btoa(s);
"""

STATE = "var p = window.winshowPage; return p ? {pause: p.pause, ended: p.ended, status: p.status, plays: p.plays, notes: p.notes} : null;"


def differing_cells(want, got):
    cells = []
    for row in range(25):
        for col in range(80):
            bad = 0
            for y in range(row * 16, row * 16 + 16):
                a = (y * 720 + col * 9) * 4
                if want[a:a + 36] != got[a:a + 36]:
                    bad += 1
            if bad:
                cells.append((row, col))
    return cells


def cursor_only(want, got, cell):
    """Whether the cell differs from the picture only by the cursor's underline, which --png
    leaves out: its last two scan lines in one colour, the rest as in the picture."""
    row, col = cell
    under = set()
    for y in range(row * 16, row * 16 + 16):
        a = (y * 720 + col * 9) * 4
        if y - row * 16 < 14:
            if want[a:a + 36] != got[a:a + 36]:
                return False
        else:
            under.update(got[a + i:a + i + 4] for i in range(0, 36, 4))
    return len(under) == 1


def compare(browser, handle, name, pics, all_pauses=True):
    """The page's captures against the pictures PICS; with ALL_PAUSES the page must have shown
    those pauses and no others."""
    sums = browser.run(handle, CAPTURE_SUMS)
    check(not all_pauses or sorted(sums, key=str) == sorted((str(k) for k in pics), key=str),
          "%s: the page showed the pauses %s, --png has %s" % (name, sorted(sums, key=str), sorted(pics, key=str)))
    for key, want in pics.items():
        got_sum = sums.get(str(key))
        if got_sum is None or got_sum == zlib.crc32(want):
            continue
        got = base64.b64decode(browser.run(handle, CAPTURE_PIXELS, str(key)))
        cells = differing_cells(want, got)
        if len(cells) == 1 and cursor_only(want, got, cells[0]):
            continue  # the page shows the PC's cursor
        cells = ["(%d,%d)" % c for c in cells]
        fail("%s: pause %s differs from its --png picture in %d cells: %s" % (name, key, len(cells), " ".join(cells[:30])))


def wait_for(browser, handles, done, seconds):
    """Polls the state of each window until DONE(state) holds for all; gives their states."""
    end = time.time() + seconds
    states = {}
    while True:
        for h in handles:
            if h not in states or not done(states[h]):
                states[h] = browser.run(h, STATE)
        if all(states[h] and done(states[h]) for h in handles) or time.time() > end:
            return states
        time.sleep(0.1)


def golden(display):
    shows_dir = os.path.join(opts.source, "tests", "golden", "shows")
    browser = Browser(tmp)
    try:
        windows = {}
        for show in sorted(os.listdir(shows_dir)):
            d = os.path.join(shows_dir, show)
            if not os.path.exists(os.path.join(d, "install.win")):
                continue
            listing = open(os.path.join(d, "keys")).read().strip() if os.path.exists(os.path.join(d, "keys")) else ""
            page = make_page(os.path.join(tmp, show + ".html"), d, display)
            h = browser.open(page)
            browser.run(h, AUTOMATE, keys_by_pause(listing) if listing else None, 1)
            extra = ["--keys", listing] if listing else []
            windows[h] = (show, pictures(d, display, os.path.join(tmp, show + "-png"), *extra))
        states = wait_for(browser, list(windows), lambda s: s["ended"], 120)
        for h, (show, pics) in windows.items():
            if check(states[h]["ended"], "%s/%s did not end: %s" % (show, display, states[h])):
                compare(browser, h, show + "/" + display, pics)
        browser.check_quiet()
    finally:
        browser.quit()


# Types x into the page as soon as its script has started the show (a page script installed
# before the page's own): when the page's script ends, the program has drawn its first frame and
# rests until the browser shows it.
KEY_AT_OPEN = """
var held;
Object.defineProperty(window, "winshowPage", { configurable: true, get: function () { return held; },
  set: function (page) {
    held = page;
    queueMicrotask(function () {
      window.keyAtOpen = page.firstFrame ? "later" : "before the first frame";
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "x", bubbles: true }));
    });
  } });
"""


def write_show(name, text):
    d = os.path.join(tmp, name)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "install.win"), "wb") as f:
        f.write(text.encode("cp437"))
    return d


def behaviour():
    browser = Browser(tmp)
    d = browser.driver
    try:
        # Two long pauses: the first waits on the real clock until a key; Escape at the second
        # ends the show, and the last screen is the PC's.
        waits = write_show("waits", "B \u2592,1,7\nOA 0,5,10,40,8,1,15,1,14,0,0\nLAC 2,Press a key\nP 30\n"
                                    "LAC 4,Now Escape\nP 30\nCA\n")
        h = browser.open(make_page(os.path.join(tmp, "waits.html"), waits, "ega"))
        s = wait_for(browser, [h], lambda s: s["pause"] == 1, 10)[h]
        check(s["pause"] == 1, "waits: the first pause did not begin: %s" % s)
        time.sleep(1.5)
        s = browser.run(h, STATE)
        check(s["pause"] == 1 and not s["ended"], "waits: P 30 did not wait: %s" % s)
        text = browser.run(h, "return document.getElementById('text').textContent")
        check("Press a key" in text and "\u2554" in text, "waits: the screen's text is not in the page: %r" % text[:200])
        t = time.time()
        ActionChains(d).send_keys("x").perform()
        s = wait_for(browser, [h], lambda s: s["pause"] == 2, 5)[h]
        check(s["pause"] == 2 and time.time() - t < 2, "waits: a key did not end the pause: %s" % s)
        ActionChains(d).send_keys(Keys.ESCAPE).perform()
        s = wait_for(browser, [h], lambda s: s["ended"], 5)[h]
        check(s["ended"] and s["status"] == 0, "waits: Escape did not end the show: %s" % s)
        pics = pictures(waits, "ega", os.path.join(tmp, "waits-png"), "--keys", "1=x,2=Esc")
        compare(browser, h, "waits", pics)
        restart = d.find_element(By.ID, "restart")
        check(restart.text == "Play again", "waits: the page does not offer to play again: %r" % restart.text)
        restart.click()
        s = wait_for(browser, [h], lambda s: s["plays"] == 2 and s["pause"] == 1, 5)[h]
        check(s["plays"] == 2 and s["pause"] == 1 and not s["ended"], "waits: it did not play again: %s" % s)

        # A key typed while the CGA draws ends the next pause as soon as it begins; P 3 waits on
        # the real clock as the PC counts seconds (more than 1 and at most 3 of them).
        draws = write_show("draws", "B \u2592,1,7\nOA 0,1,2,76,22,1,15,1,14,0,0\nOB 0,3,6,68,18,4,15,4,14,0,0\n"
                                    "P 30\nLAC 2,Then three seconds\nP 3\nLAC 4,Then a key\nP 30\n")
        h2 = browser.open(make_page(os.path.join(tmp, "draws.html"), draws, "cga"))
        browser.run(h2, "window.winshowPage.onpause = function (n) { window.pauseTimes = window.pauseTimes || {}; window.pauseTimes[n] = performance.now(); }; window.winshowPage.play(1);")
        ActionChains(d).send_keys("y").perform()
        typed = browser.run(h2, "return [window.winshowPage.pause, performance.now()]")
        check(typed[0] == 0, "draws: the drawing ended before the key was typed (pause %s)" % typed[0])
        s = wait_for(browser, [h2], lambda s: s["pause"] >= 3, 20)[h2]
        times = browser.run(h2, "return window.pauseTimes")
        check(s["pause"] == 3, "draws: the pauses did not go on: %s %s" % (s, times))
        if s["pause"] == 3:
            check(times["1"] - typed[1] > 300, "draws: the CGA drawing took %.0f ms, too short to type into" % (times["1"] - typed[1]))
            check(times["2"] - times["1"] < 500, "draws: the key typed while drawing did not end pause 1 at once (%.0f ms)" % (times["2"] - times["1"]))
            check(900 < times["3"] - times["2"] < 3300, "draws: P 3 lasted %.0f ms" % (times["3"] - times["2"]))

        # A key typed as the page opens, before the first frame (the program tells the page the
        # PC's key words only after it), is kept for the PC: it ends the first pause at once.
        early = write_show("early", "B \u2592,1,7\nP 30\nOA 0,5,10,40,8,1,15,1,14,0,0\nP 30\n")
        early_page = os.path.abspath(make_page(os.path.join(tmp, "early.html"), early, "ega"))
        d.switch_to.new_window("window")
        at_open = d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": KEY_AT_OPEN})
        browser.urls.add("file://" + early_page)
        d.get("file://" + early_page + "#test")
        h5 = d.current_window_handle
        s = wait_for(browser, [h5], lambda s: s["pause"] >= 2, 10)[h5]
        d.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": at_open["identifier"]})
        typed = browser.run(h5, "return window.keyAtOpen")
        check(typed == "before the first frame", "early: the key was not typed as the page opened: %r" % typed)
        check(s["pause"] == 2 and not s["ended"], "early: a key typed as the page opened did not end the first pause: %s" % s)

        # The jump to pause N, and a page written with --from-pause N, show what --from-pause N
        # shows; the demo's "*" is not run.
        demo = os.path.join(opts.source, "examples", "demo")
        h3 = browser.open(make_page(os.path.join(tmp, "demo.html"), demo, "ega"))
        s = wait_for(browser, [h3], lambda s: s["pause"] >= 1, 10)[h3]
        for n in (4, 9):
            d.switch_to.window(h3)
            field = d.find_element(By.ID, "jump-to")
            field.clear()
            field.send_keys(str(n))
            d.find_element(By.ID, "jump").click()
            s = wait_for(browser, [h3], lambda s, n=n: s["pause"] >= n, 10)[h3]
            pics = pictures(demo, "ega", os.path.join(tmp, "demo-from-%d" % n), "--from-pause", str(n))
            got = browser.run(h3, CAPTURE_SUMS)
            check(min(int(k) for k in got if k.isdigit()) == n, "demo: the jump to pause %d showed the pauses %s" % (n, list(got)))
            compare(browser, h3, "demo jumped to %d" % n, {n: pics[n]}, all_pauses=False)
        h4 = browser.open(make_page(os.path.join(tmp, "demo-from-6.html"), demo, "mono", "--from-pause", "6"))
        browser.run(h4, AUTOMATE, None, 6)
        s = wait_for(browser, [h4], lambda s: s["ended"], 20)[h4]
        check(s["ended"], "demo --from-pause 6 did not end: %s" % s)
        compare(browser, h4, "demo --from-pause 6 (mono)", pictures(demo, "mono", os.path.join(tmp, "demo-mono-6"), "--from-pause", "6"))
        check(any("No installer runs in a browser" in n for n in s["notes"]), "demo: no word of the installer: %s" % s["notes"])
        browser.check_quiet()
    finally:
        browser.quit()


# Counts the program's instances that are still alive: each play's module object, held weakly.
COUNT_INSTANCES = r"""
var made = window.instancesMade = [], start = window.winshowPc;
window.winshowPc = function (module) {
  made.push(new WeakRef(module));
  return start(module);
};
"""
LIVE_INSTANCES = "return window.instancesMade.filter(function (r) { return r.deref(); }).length;"

# Plays the show again N times, each play left at one of four moments: as its first pause
# begins (the PC rests on a timer), a few milliseconds into its drawing (it yields through
# messages, or waits for a frame), as the pause it jumped to begins, after Escape has ended it.
RESTARTS = r"""
var n = arguments[0], done = arguments[arguments.length - 1], p = window.winshowPage;
var made = 0, ends = 0;
var type = function (k) {
  document.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
};
var next = function () {
  p.onpause = p.onend = null;
  if (made === n) return done({ plays: p.plays, ends: ends });
  var moment = made++ % 4;
  var soon = function () { setTimeout(next, 0); };
  if (moment === 0) {
    p.onpause = soon;
    p.play(1);
  } else if (moment === 1) {
    p.play(1);
    setTimeout(next, 2 + made % 7 * 5);
  } else if (moment === 2) {
    p.onpause = soon;
    p.play(4);
  } else {
    p.onpause = function () { type("Escape"); };
    p.onend = function () { ++ends; soon(); };
    p.play(1);
  }
};
next();
"""


def restarts():
    """Plays the demo again 60 times: after the first 10 and after all 60, with garbage collected,
    the renderer's memory must be about the same, and only the playing instance alive."""
    browser = Browser(tmp, ["--js-flags=--expose-gc"])
    d = browser.driver
    d.set_script_timeout(120)
    try:
        demo = os.path.join(opts.source, "examples", "demo")
        h = browser.open(make_page(os.path.join(tmp, "demo.html"), demo, "ega"), test=False)
        wait_for(browser, [h], lambda s: s["pause"] >= 1, 10)
        browser.run(h, COUNT_INSTANCES)

        def settled():
            for _ in range(3):
                browser.run(h, "window.gc()")
                time.sleep(0.2)
            return browser.renderers_rss(), browser.run(h, LIVE_INSTANCES)

        played = browser.run(h, "return window.winshowPage.plays")
        got = d.execute_async_script(RESTARTS, 10)
        rss10, live10 = settled()
        got2 = d.execute_async_script(RESTARTS, 50)
        rss60, live60 = settled()
        ends = sum(1 for n in (10, 50) for i in range(n) if i % 4 == 3)
        check(got2["plays"] == played + 60 and got["ends"] + got2["ends"] == ends,
              "restarts: the page did not play 60 times, %d of them to the end: %s %s" % (ends, got, got2))
        # A play whose instance stayed would keep its memory (about 1.6 MB touched of its 16 MB):
        # 80 MB over 50 plays. What the renderer's memory moves by otherwise is a few MB.
        grew = (rss60 - rss10) / 1e6
        print("restarts: the renderers' memory %.1f MB after 10 plays, %.1f MB after 60; "
              "instances alive %d, then %d" % (rss10 / 1e6, rss60 / 1e6, live10, live60), flush=True)
        check(grew < 16, "restarts: the renderers' memory grew by %.1f MB over 50 plays" % grew)
        # The playing instance, and at most one left whose last callback has not yet run.
        check(1 <= live10 <= 2 and 1 <= live60 <= 2,
              "restarts: %d instances alive after 10 plays, %d after 60" % (live10, live60))
        browser.check_quiet()
    finally:
        browser.quit()


parser = argparse.ArgumentParser()
parser.add_argument("--winshow", required=True)
parser.add_argument("--png-rgba", required=True)
parser.add_argument("--source", required=True)
parser.add_argument("group", choices=["golden", "behaviour", "restarts"])
parser.add_argument("display", nargs="?", default="ega")
opts = parser.parse_args()
tmp = tempfile.mkdtemp(prefix="winshow-web-")
try:
    started = time.time()
    {"golden": lambda: golden(opts.display), "behaviour": behaviour, "restarts": restarts}[opts.group]()
    print("%s %s: %s in %.1f s" % (opts.group, opts.display if opts.group == "golden" else "",
                                   "%d failures" % len(failures) if failures else "passed", time.time() - started))
finally:
    shutil.rmtree(tmp, ignore_errors=True)
sys.exit(1 if failures else 0)
