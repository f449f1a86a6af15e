#!/usr/bin/env python3
"""Frames per second of zn-lumivue's main image window during a clone stroke drawn with the
real pointer: a 6000 x 4000 photo open, the clone tool on, a source picked with Ctrl and a
click, then a stroke zigzagging across the photo for a few seconds (xdotool); the window's
painted frames counted by the program over the stroke's wall time, and the time from the
release to the stroke's history row (the clone applied to the full photo on the worker) with
the processor time the program used meanwhile (all its threads: a figure that a busy machine
does not stretch as it stretches the wall time).

Usage: clone_stroke_fps.py BUILD_DIR [SECONDS]   (needs xvfb-run, xrdb, xdotool and openbox)
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from crop_drag_fps import bench_main, open_with_tool, paints_during, quit_discarding  # noqa: E402
from editor_screenshots import request  # noqa: E402


def program_pid():
    """The process of the program this session started (the one given our socket)."""
    wanted = ("LUMIVUE_AUTOMATION=" + os.environ["LUMIVUE_AUTOMATION"]).encode()
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if wanted in environ.read().split(b"\0") and os.readlink(f"/proc/{entry}/exe").endswith("zn-lumivue"):
                    return int(entry)
        except (OSError, ValueError):
            continue
    return None


def processor_seconds(pid):
    """User and system time of the process so far (0 when unknown)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, TypeError, IndexError):
        return 0.0


def drive():
    f, (x, y, w, h) = open_with_tool(220)
    subprocess.run(["xdotool", "mousemove", str(x + w // 5), str(y + h // 2), "keydown", "ctrl", "sleep", "0.3",
                    "click", "1", "sleep", "0.2", "keyup", "ctrl", "sleep", "0.3"], check=True)
    cx, cy = x + w // 2, y + h // 2
    subprocess.run(["xdotool", "mousemove", str(cx), str(cy), "mousedown", "1"], check=True)
    # One xdotool process moves the pointer every 10 ms, to and fro across the photo.
    moves = int(float(os.environ.get("SECONDS_TO_DRAG", "5")) * 100)
    script = []
    for i in range(moves):
        offset = abs(i % 120 - 60) * 4
        script += ["mousemove", str(cx + offset), str(cy + (i % 40) - 20), "sleep", "0.01"]
    frames, elapsed = paints_during(f, script, settle=False)
    pid = program_pid()
    cpu_before = processor_seconds(pid)
    released = time.time()
    subprocess.run(["xdotool", "mouseup", "1"], check=True)
    while len(request(f, "dump")["state"]["history"]) < 2:
        time.sleep(0.02)
    applied = time.time() - released
    cpu = processor_seconds(pid) - cpu_before
    print(f"clone stroke: {moves} pointer moves, {frames} frames in {elapsed:.2f} s: "
          f"{frames / elapsed:.1f} frames/s ({moves / elapsed:.1f} moves/s); "
          f"applied {applied * 1000:.0f} ms after the release, {cpu * 1000:.0f} ms of processor time; "
          f"load {os.getloadavg()[0]:.1f}")
    request(f, "command 220")
    quit_discarding(f)


if __name__ == "__main__":
    bench_main(drive, __file__)
