#!/usr/bin/env python3
"""Frames per second of zn-lumivue's main image window while a crop corner is dragged with
the real pointer: a 6000 x 4000 photo open, the crop tool on, the bottom-right corner of the
frame dragged in and out by xdotool, the window's painted frames counted by the program
(its automation dump) over the drag's wall time.

Usage: crop_drag_fps.py BUILD_DIR [SECONDS]   (needs xvfb-run, xrdb, xdotool and openbox)
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from editor_screenshots import SESSION, connect, request  # noqa: E402


def find(window, cls, wid):
    if window["class"] == cls and window["id"] == wid:
        return window
    for child in window["children"]:
        found = find(child, cls, wid)
        if found:
            return found
    return None


def open_with_tool(command, step=0):
    """Connects, opens the session's photo, goes to edit step `step` and switches the tool
    on; the socket and the main image window's screen rectangle."""
    f = connect(60)
    request(f, "file " + os.environ["PHOTO"])
    request(f, "command 100")
    while request(f, "dump")["state"]["edit_step"] != 0:
        time.sleep(0.1)
    if step:
        request(f, f"command {206 + step}")
        while request(f, "dump")["state"]["edit_step"] != step:
            time.sleep(0.1)
    request(f, f"command {command}")
    time.sleep(1.0)
    request(f, "idle")
    return f, find(request(f, "dump")["window"], "LVCTRL::CImageWnd", 1001)["screen"]


def paints_during(f, script, settle=True):
    """Runs one xdotool `script`: the frames the main image window painted meanwhile and the
    wall time (with `settle`, until the program has handled the input)."""
    before = request(f, "dump")["state"]["main_view_paints"]
    start = time.time()
    subprocess.run(["xdotool"] + script, check=True)
    if settle:
        request(f, "idle")
    elapsed = time.time() - start
    return request(f, "dump")["state"]["main_view_paints"] - before, elapsed


def drive():
    f, (x, y, w, h) = open_with_tool(215)
    # The fitted 3:2 photo fills the window's width or height; the frame covers it.
    scale = min(w / 6000, h / 4000)
    right, bottom = x + (w + 6000 * scale) / 2, y + (h + 4000 * scale) / 2
    cx, cy = int(right) - 2, int(bottom) - 2
    subprocess.run(["xdotool", "mousemove", str(cx), str(cy), "mousedown", "1"], check=True)
    # One xdotool process moves the pointer every 10 ms, in and out along the diagonal.
    moves = int(float(os.environ.get("SECONDS_TO_DRAG", "5")) * 100)
    script = []
    for i in range(moves):
        offset = 40 + abs(i % 80 - 40) * 5
        script += ["mousemove", str(cx - offset), str(cy - offset * 2 // 3), "sleep", "0.01"]
    frames, elapsed = paints_during(f, script)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)
    print(f"crop corner drag: {moves} pointer moves, {frames} frames in {elapsed:.2f} s: "
          f"{frames / elapsed:.1f} frames/s ({moves / elapsed:.1f} moves/s)")
    request(f, "command 215")
    quit_discarding(f)


def quit_discarding(f):
    """Quits the editor without keeping the changes."""
    request(f, "command 107")
    time.sleep(0.5)
    try:
        if request(f, "dump")["dialog"] is not None:
            request(f, "dialog 7")
    except OSError:
        pass  # it ended at once: nothing had changed


def run_session(build, script, seconds, settings=""):
    """Runs `script --drive` against zn-lumivue with a 6000 x 4000 landscape photo on a
    virtual X server with a window manager; `settings`: more elements of settings.xml."""
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as home:
        photo = os.path.join(home, "wide.png")
        subprocess.run([os.path.join(build, "tools", "imgview", "imgview"), "--write-scene", "landscape", "6000",
                        "4000", photo], check=True)
        with open(os.path.join(home, "settings.xml"), "w") as out:
            out.write(f"<settings><show_help_startup>0</show_help_startup>{settings}</settings>")
        env = dict(os.environ, DPI="96", PHOTO=photo, LUMIVUE_HOME=home, PYTHON=sys.executable, SCRIPT=script,
                   PROGRAM=os.path.join(build, "bin", "zn-lumivue"), LUMIVUE_AUTOMATION=os.path.join(home, "auto.sock"),
                   SECONDS_TO_DRAG=seconds, DRIVE="--drive")
        subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1200x24 -noreset", "sh", "-c", SESSION], env=env,
                       check=True)


def bench_main(drive_session, script):
    """`script --drive` drives the session; `script BUILD_DIR [SECONDS]` starts it."""
    if len(sys.argv) > 1 and sys.argv[1] == "--drive":
        drive_session()
        return
    run_session(os.path.abspath(sys.argv[1]), os.path.abspath(script), sys.argv[2] if len(sys.argv) > 2 else "5")


def main():
    bench_main(drive, __file__)


if __name__ == "__main__":
    main()
