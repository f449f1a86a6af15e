#!/usr/bin/env python3
"""The folder strip of the real zn-lumivue on a folder of generated photos (tools/photo_folder,
1600 x 1200, half with EXIF thumbnails; page cache warm, an empty thumbnail cache), driven on a
virtual X server through the automation socket and xdotool:
  - the time from `file PATH` to the first screen of cells, and to all their thumbnails;
  - frames per second while the strip's scroll bar is dragged and while the wheel steps,
    counted from the strip's paints in the dump over the gesture's wall time;
  - the program's resident memory once the background thumbnail pass has ended;
  - the time from the `metadata` request over a folder of 1,000 of the photos (hard links)
    to the metadata dialog.
The first screen's times are the program's own: the strip notes on the monotonic clock when a
folder change began and when its first full screen of cells, then of their thumbnails, was
painted, and the dump reports them; the dump is first asked for once they are long past, since
each dump (it lists every cell) holds the program's thread. The later times are found by
polling the dump, so they are upper bounds.

Usage: browser_fps.py BUILD_DIR FOLDER   (needs xvfb-run, xrdb, xdotool and openbox)
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from editor_screenshots import SESSION, connect, find_window, request  # noqa: E402


def program_rss_kb():
    """VmRSS of the program: the session's shell started it, then became this script."""
    with open(f"/proc/{os.getpid()}/task/{os.getpid()}/children") as children:
        for pid in children.read().split():
            try:
                with open(f"/proc/{pid}/status") as status:
                    fields = dict(line.split(":", 1) for line in status if ":" in line)
            except OSError:
                continue
            if "zn-lumivue" in fields.get("Name", "") or "zn-lumivue" in os.readlink(f"/proc/{pid}/exe"):
                return int(fields["VmRSS"].split()[0])
    return -1


def on_screen(item, strip):
    x, y, w, h = strip
    left, top, width, height = item["screen"]
    return width > 0 and left + width > x and left < x + w and top + height > y and top < y + h


def first_screen(d, strip):
    return [i for i in d["state"]["browser"]["items"] if on_screen(i, strip)]


def strip_window(f):
    tree = request(f, "dump")["window"]
    strip = find_window(tree, lambda n: n["class"].endswith("CFolderPhotoList"))
    bar = find_window(strip, lambda n: n["id"] == 1000 and n is not strip)
    return strip["screen"], bar["screen"] if bar else None


def paints_during(f, script):
    """Runs one xdotool `script`: the strip's paints meanwhile, the wall time until the
    program has handled the input, and the time xdotool took to send it."""
    before = request(f, "dump")["state"]["browser"]["paints"]
    start = time.time()
    subprocess.run(["xdotool"] + script, check=True)
    sent = time.time() - start
    request(f, "idle")
    elapsed = time.time() - start
    return request(f, "dump")["state"]["browser"]["paints"] - before, elapsed, sent


def drive():
    folder = os.environ["FOLDER"]
    count = sum(1 for name in os.listdir(folder) if name.endswith(".jpg"))
    f = connect(60)
    request(f, "idle")
    # `file` answers the open dialog that File > Open (100) shows.
    request(f, "file " + os.path.join(folder, "img1.jpg"))
    sent = time.monotonic()
    start = time.time()
    request(f, "command 100")
    # No dump while the first screen is on its way: it would hold the program's thread.
    time.sleep(3)
    browser = None
    while time.time() - start < 60:
        browser = request(f, "dump")["state"]["browser"]
        if browser["folder"].rstrip("/") == folder.rstrip("/") and browser["first_thumbnails_ms"] >= 0:
            break
        time.sleep(0.5)
    strip, bar = strip_window(f)
    shown = first_screen(request(f, "dump"), strip)
    change, cells, thumbs = (browser[k] / 1000 for k in ("folder_change_ms", "first_cells_ms", "first_thumbnails_ms"))
    print(f"{count} photos: first screen of cells painted {cells - sent:.3f} s after the open was asked for "
          f"({cells - change:.3f} s after the folder change began, {change - sent:.3f} s into the open), "
          f"its thumbnails {thumbs - sent:.3f} s ({thumbs - change:.3f} s after the change; {len(shown)} cells)")

    # The background pass is over when the held thumbnails stop changing (all of them, or
    # the budget's worth).
    held, still_since = -1, time.time()
    while time.time() - still_since < 3 and time.time() - start < 900:
        d = request(f, "dump")["state"]["browser"]
        now = (sum(1 for i in d["items"] if i["thumbnail"]), d["thumbnail_bytes"])
        if now != held:
            held, still_since = now, time.time()
        time.sleep(0.5)
    print(f"{count} photos: background pass over by {still_since - start:.1f} s, {held[0]} thumbnails held "
          f"({held[1] / 2**20:.1f} MB), RSS {program_rss_kb() / 1024:.1f} MB")

    x, y, w, h = strip
    cx, cy = x + w // 2, y + h // 2
    # 200 wheel steps, 10 ms apart, 50 down, 50 up, twice.
    steps = 200
    script = ["mousemove", str(cx), str(cy)]
    for button in ("5", "4", "5", "4"):
        script += ["click", "--repeat", "50", "--delay", "10", button]
    frames, elapsed, sent = paints_during(f, script)
    print(f"{count} photos: wheel, {steps} steps sent in {sent:.2f} s, {frames} frames in {elapsed:.2f} s: "
          f"{frames / elapsed:.1f} frames/s")

    if bar:
        bx, by, bw, bh = bar
        top = by + bh // 2
        moves = 500
        script = ["mousemove", str(bx + 4), str(top), "mousedown", "1"]
        for i in range(moves):
            offset = abs(i % 200 - 100) * (bw - 8) // 100
            script += ["mousemove", str(bx + 4 + offset), str(top), "sleep", "0.01"]
        thumb = bx + 4 + offset  # the bar's thumb followed the pointer here
        script += ["mouseup", "1"]
        frames, elapsed, sent = paints_during(f, script)
        print(f"{count} photos: scroll-bar drag, {moves} moves sent in {sent:.2f} s, {frames} frames in {elapsed:.2f} s: "
              f"{frames / elapsed:.1f} frames/s")

        # The bar dragged to its end: the last screen, whose thumbnails the pass made and the
        # budget evicted, is shown again.
        subprocess.run(["xdotool", "mousemove", str(thumb), str(top), "mousedown", "1", "mousemove", str(bx + bw - 1),
                        str(top), "sleep", "0.05", "mouseup", "1"], check=True)
        start = time.time()
        while time.time() - start < 30:
            shown = first_screen(request(f, "dump"), strip)
            if shown and all(i["thumbnail"] for i in shown):
                break
            time.sleep(0.02)
        print(f"{count} photos: the evicted last screen ({shown[0]['name']}..{shown[-1]['name']}) "
              f"back in {time.time() - start:.2f} s")

    # What one poll costs: each dump lists every cell.
    start = time.time()
    for _ in range(5):
        request(f, "dump")
    print(f"{count} photos: one dump takes {(time.time() - start) / 5 * 1000:.0f} ms")

    # A request line is short: the 1,000 photos are handed over as a folder of links to them.
    thousand = os.path.join(os.environ["LUMIVUE_HOME"], "thousand")
    os.mkdir(thousand)
    for i in range(1, min(count, 1000) + 1):
        os.link(os.path.join(folder, f"img{i}.jpg"), os.path.join(thousand, f"img{i}.jpg"))
    start = time.time()
    request(f, "metadata " + thousand)
    # Collecting and reading show progress windows first: wait for the metadata dialog.
    dialog = None
    while time.time() - start < 120:
        dialog = request(f, "dump")["dialog"]
        if dialog and dialog["tree"]["class"].endswith("CMetadataDlg"):
            break
        time.sleep(0.05)
    print(f"metadata dialog \"{dialog and dialog['title']}\" open after {time.time() - start:.2f} s")
    request(f, "dialog 2")
    request(f, "command 107")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--drive":
        drive()
        return
    build, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as home:
        with open(os.path.join(home, "settings.xml"), "w") as settings:
            settings.write("<settings><show_help_startup>0</show_help_startup></settings>")
        env = dict(os.environ, DPI="96", FOLDER=folder, LUMIVUE_HOME=home, PYTHON=sys.executable,
                   SCRIPT=os.path.abspath(__file__), PROGRAM=os.path.join(build, "bin", "zn-lumivue"),
                   LUMIVUE_AUTOMATION=os.path.join(home, "auto.sock"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   DRIVE="--drive")
        subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1200x24 -noreset", "sh", "-c", SESSION], env=env,
                       check=True)


if __name__ == "__main__":
    main()
