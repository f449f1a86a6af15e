#!/usr/bin/env python3
"""Frames per second of zn-lumivue's main image window while the gradient mask's end handle
follows the real pointer: a 6000 x 4000 photo open in the regional step, the gradient tool
on, its start clicked, then the pointer moved in and out along a diagonal by xdotool while
the red veil follows; the window's painted frames counted by the program (its automation
dump) over the drag's wall time.

Usage: gradient_drag_fps.py BUILD_DIR [SECONDS]   (needs xvfb-run, xrdb, xdotool and openbox)
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from editor_screenshots import request  # noqa: E402
from crop_drag_fps import bench_main, open_with_tool, paints_during, quit_discarding  # noqa: E402


def drive():
    f, (x, y, w, h) = open_with_tool(222, step=1)
    # The start a quarter in; from then on the end follows the pointer, no button held.
    subprocess.run(["xdotool", "mousemove", str(x + w // 4), str(y + h // 3), "click", "1"], check=True)
    cx, cy = x + w * 3 // 4, y + h * 3 // 4
    moves = int(float(os.environ.get("SECONDS_TO_DRAG", "5")) * 100)
    script = []
    for i in range(moves):
        offset = abs(i % 80 - 40) * 5
        script += ["mousemove", str(cx - offset), str(cy - offset * 2 // 3), "sleep", "0.01"]
    frames, elapsed = paints_during(f, script)
    # Escape drops the gradient unmade.
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    print(f"gradient end drag: {moves} pointer moves, {frames} frames in {elapsed:.2f} s: "
          f"{frames / elapsed:.1f} frames/s ({moves / elapsed:.1f} moves/s)")
    request(f, "command 222")
    quit_discarding(f)


def main():
    bench_main(drive, __file__)


if __name__ == "__main__":
    main()
