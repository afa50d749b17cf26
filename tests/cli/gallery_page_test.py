#!/usr/bin/env python3
"""The gallery's page in a real browser: Chromium (headless, driven by selenium) opens
index.html of a gallery of shows in folders, a zip and a floppy image, with a broken source
among them, and every thumbnail loads, every link leads to a file that loads, and the browser's
console has no error.

    gallery_page_test.py WINSHOW

Exit status 0 when all holds, 1 when not, 77 (skipped) when Chromium, its driver or selenium is
missing (tools/ensure-deps installs them).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile
from urllib.parse import urljoin, urlparse, unquote


def script(n):
    return ("B \xb1,%d,7\r\nOA 0,5,10,30,5,1,14,1,15,0,0\r\nLAC 1,Show %d\r\nP 2\r\nP 3\r\n"
            % (n % 8, n)).encode("latin-1")


def make_collection(top):
    src = os.path.join(top, "src")
    for i in range(8):
        os.makedirs(os.path.join(src, "folders", "SHOW%d" % i))
        with open(os.path.join(src, "folders", "SHOW%d" % i, "INSTALL.WIN"), "wb") as f:
            f.write(script(i))
    with zipfile.ZipFile(os.path.join(src, "set & more <zip>.zip"), "w") as z:
        for i in range(3):
            z.writestr("DISK%d/INSTALL.WIN" % i, script(10 + i))
    with open(os.path.join(src, "broken.zip"), "wb") as f:
        f.write(b"PK\x03\x04 cut short")
    if shutil.which("mkfs.fat") and shutil.which("mcopy"):
        img = os.path.join(src, "disk.img")
        subprocess.run(["mkfs.fat", "-C", img, "360"], check=True, stdout=subprocess.DEVNULL)
        show = os.path.join(top, "INSTALL.WIN")
        with open(show, "wb") as f:
            f.write(script(20))
        subprocess.run(["mcopy", "-i", img, show, "::/"], check=True,
                       env=dict(os.environ, MTOOLS_NO_VFAT="1"))
    return src


def main():
    winshow = sys.argv[1]
    chromium = shutil.which("chromium")
    driver_path = shutil.which("chromedriver")
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        print("SKIP: python3-selenium is not installed")
        return 77
    if not chromium or not driver_path:
        print("SKIP: chromium or chromium-driver is not installed")
        return 77

    top = tempfile.mkdtemp(prefix="winshow-gallery-page-")
    try:
        src = make_collection(top)
        out = os.path.join(top, "gallery")
        r = subprocess.run([winshow, "gallery", "-q", out, src], capture_output=True, text=True)
        if r.returncode != 7:  # the broken zip cannot be read
            print("FAIL: winshow gallery ended with %d: %s" % (r.returncode, r.stderr))
            return 1

        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for arg in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage",
                    "--disable-background-networking", "--disable-extensions",
                    "--no-first-run", "--disable-sync", "--user-data-dir=" + os.path.join(top, "profile")):
            options.add_argument(arg)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        driver = webdriver.Chrome(service=Service(driver_path), options=options)
        failures = []
        try:
            index = "file://" + os.path.join(out, "index.html")
            driver.get(index)
            images = driver.execute_script(
                "return Array.from(document.images).map(i => [i.src, i.complete, i.naturalWidth, i.naturalHeight]);")
            rendered = sum(1 for line in open(os.path.join(out, "manifest.jsonl")) if '"status":"rendered"' in line)
            if len(images) != rendered:
                failures.append("%d thumbnails for %d rendered shows" % (len(images), rendered))
            for src_url, complete, width, height in images:
                if not complete or (width, height) != (720, 400):
                    failures.append("thumbnail %s did not load (%sx%s)" % (src_url, width, height))
            links = driver.execute_script("return Array.from(document.links).map(a => a.getAttribute('href'));")
            if not links:
                failures.append("the page has no links")
            for entry in driver.get_log("browser"):
                failures.append("console on the index: %s" % entry["message"])
            for href in sorted(set(links)):
                if urlparse(href).scheme or href.startswith("/"):
                    failures.append("link %s is not relative" % href)
                    continue
                url = urljoin(index, href)
                path = unquote(urlparse(url).path)
                if not os.path.isfile(path):
                    failures.append("link %s leads to no file" % href)
                    continue
                if href.endswith(".cast"):
                    # A cast is a download for the browser: it must be there and be asciicast v2.
                    with open(path) as f:
                        if '"version": 2' not in f.readline():
                            failures.append("link %s is no asciicast" % href)
                    continue
                driver.get(url)
                if href.endswith((".png", ".gif")):
                    w = driver.execute_script("const i = document.images[0]; return i && i.complete ? i.naturalWidth : 0;")
                    if w != 720:
                        failures.append("link %s did not load as a picture (width %s)" % (href, w))
                for entry in driver.get_log("browser"):
                    failures.append("console at %s: %s" % (href, entry["message"]))
        finally:
            driver.quit()
        for f in failures:
            print("FAIL: " + f)
        if failures:
            return 1
        print("the gallery's page: %d thumbnails and %d links load, the console is clean"
              % (len(images), len(set(links))))
        return 0
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
