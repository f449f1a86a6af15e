#!/usr/bin/env python3
"""The watermark canvas of the real zn-lumivue on a 6000 x 4000 photo (24 MP) on a
1920 x 1200 virtual screen, driven through the automation socket and xdotool:
  - canvas frames per second while a text layer is dragged by the real pointer, alone and
    with a 5 % frame, the photo's shadow and five layers (one tiled, with a shadow),
    counted from the canvas's handed-over renders over the drag's wall time;
  - the longest wait of the UI thread meanwhile (a request answered between the moves);
  - the time from the release to the sharp frame (its timer fires 500 ms after the last
    change, then one render);
  - Save As JPEG (quality 90) of the photo with that design against the plain save in the same run, and
    the program's peak resident memory above its level before each save, against the
    16-bit output (width x height x 6 bytes).

Usage: wm_canvas_fps.py BUILD_DIR [SECONDS]   (needs xvfb-run, xrdb, xdotool and openbox)
"""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from crop_drag_fps import quit_discarding, run_session  # noqa: E402
from editor_screenshots import connect, find_window, request  # noqa: E402

TEXT = ('<watermark type="text"><color a="255" r="255" g="255" b="255"/><outline enable="true"/>'
        '<text>ZN Lumivue {0}</text><text_format><font_name>DejaVu Serif</font_name><bold>1</bold></text_format>'
        '<scale_mode>custom</scale_mode><scale>{1}</scale><anchor_mode>photo</anchor_mode>'
        '<anchor_point fixed="false">{2}</anchor_point><anchor_point_wm fixed="false">{2}</anchor_point_wm>'
        '<offset x="0" y="0"/><tile enable="{3}" spacing="60"/><shadow enable="{4}"><color r="0" g="0" b="0"/>'
        '<opacity>70</opacity><offset>20</offset><radius>20</radius><angle>450</angle></shadow></watermark>')
SHAPE = ('<watermark type="graphics"><kind>{0}</kind><scale_mode>custom</scale_mode><scale>8</scale>'
         '<anchor_mode>photo</anchor_mode><anchor_point fixed="false">{1}</anchor_point>'
         '<anchor_point_wm fixed="false">{1}</anchor_point_wm><offset x="0" y="0"/><opacity>60</opacity></watermark>')
ALONE = "<watermark_model><watermarks>" + TEXT.format("alone", 12, "c", "false", "false") + "</watermarks></watermark_model>"
BUSY = ('<watermark_model><frame type="simple"><simple_frame><color r="250" g="248" b="242"/>'
        '<frames t="50" b="50" l="50" r="50" link="15"/></simple_frame><photo_effects><outline enable="false"/>'
        '<shadow enable="true"><color r="0" g="0" b="0"/><opacity>50</opacity><offset>8</offset><radius>10</radius>'
        '<angle>450</angle></shadow></photo_effects></frame><watermarks>'
        + TEXT.format("tiled", 5, "lt", "true", "true") + SHAPE.format("ellipse", "rt") + SHAPE.format("polygon", "lb")
        + SHAPE.format("triangle", "rb") + TEXT.format("dragged", 12, "c", "false", "false")
        + "</watermarks></watermark_model>")


def program_pid():
    with open(f"/proc/{os.getpid()}/task/{os.getpid()}/children") as children:
        for pid in children.read().split():
            try:
                if "zn-lumivue" in os.readlink(f"/proc/{pid}/exe"):
                    return int(pid)
            except OSError:
                continue
    return -1


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def canvas(f):
    return request(f, "dump")["state"]["watermark"]["canvas"]


def settle(f, seconds=120):
    """Waits for the sharp picture of the current design."""
    start = time.time()
    while time.time() - start < seconds:
        c = canvas(f)
        if c["frame_quality"] == 1 and c["wm_quality"] == 1 and c["picture"][0] > 0:
            return c
        time.sleep(0.05)
    raise RuntimeError("the canvas never became sharp")


def apply_design(f, xml):
    """Makes the design current as a history step, asked again while the program is busy
    (a save still finishing), and waits for its sharp picture."""
    path = os.path.join(os.environ["LUMIVUE_HOME"], "design.xml")
    with open(path, "w") as out:
        out.write(xml)
    steps = len(request(f, "dump")["state"]["watermark"]["operations"])
    start = time.time()
    while time.time() - start < 60:
        request(f, "wf_model " + path)
        if len(request(f, "dump")["state"]["watermark"]["operations"]) != steps:
            break
        time.sleep(0.2)
    time.sleep(0.7)
    return settle(f)


def drag_layer(f, name, seconds):
    """Drags the topmost layer with the real pointer for about `seconds`: frames/s, the
    longest UI wait, and the time from the release to the sharp frame."""
    d = request(f, "dump")
    c = d["state"]["watermark"]["canvas"]
    window = find_window(d["window"], lambda n: n["class"].endswith("CWFCanvas"))
    layer = c["layers"][-1]
    (x0, y0), (x3, y3) = layer["quad"][0], layer["quad"][3]
    x = window["screen"][0] + int((layer["centre"][0] + (x0 + x3) / 2) / 2)
    y = window["screen"][1] + int((layer["centre"][1] + (y0 + y3) / 2) / 2)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    time.sleep(0.8)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], check=True)
    moves = int(seconds * 100)
    script = []
    for i in range(moves):
        offset = abs(i % 120 - 60) * 4
        script += ["mousemove", str(x + offset), str(y + offset // 3), "sleep", "0.01"]
    before = canvas(f)["renders"]
    start = time.time()
    sender = subprocess.Popen(["xdotool"] + script)
    longest = 0.0
    while sender.poll() is None:
        asked = time.time()
        request(f, "idle")
        longest = max(longest, time.time() - asked)
        time.sleep(0.005)
    request(f, "idle")
    elapsed = time.time() - start
    frames = canvas(f)["renders"] - before
    sharp_before = canvas(f)["sharp_renders"]
    subprocess.run(["xdotool", "mouseup", "1"], check=True)
    released = time.time()
    while canvas(f)["sharp_renders"] == sharp_before and time.time() - released < 30:
        time.sleep(0.005)
    sharp = time.time() - released
    print(f"{name}: {moves} pointer moves, {frames} canvas frames in {elapsed:.2f} s: {frames / elapsed:.1f} frames/s; "
          f"longest UI wait {longest * 1000:.0f} ms; sharp frame {sharp * 1000:.0f} ms after the release")


def save_as(f, path):
    """Save As with the options dialog's defaults: seconds from the answer to the written
    file, and the peak resident memory meanwhile above the level before (MB)."""
    pid = program_pid()
    request(f, "file " + path)
    request(f, "command 103")  # File > Save As
    while request(f, "dump")["dialog"] is None:
        time.sleep(0.05)
    with open(f"/proc/{pid}/clear_refs", "w") as refs:
        refs.write("5")  # the peak starts again from the current level
    base = status_kb(pid, "VmRSS")
    start = time.time()
    request(f, "dialog 1018")
    while True:
        d = request(f, "dump")
        if os.path.exists(path) and d["dialog"] is None and d["window"]["enabled"]:
            break
        time.sleep(0.02)
    elapsed = time.time() - start
    time.sleep(1.0)
    request(f, "idle")
    return elapsed, (status_kb(pid, "VmHWM") - base) / 1024


def drive():
    sys.stdout.reconfigure(line_buffering=True)
    f = connect(60)
    request(f, "file " + os.environ["PHOTO"])
    request(f, "command 100")
    while request(f, "dump")["state"]["edit_step"] != 0:
        time.sleep(0.1)
    request(f, "command 208")
    while request(f, "dump")["state"]["edit_step"] != 2:
        time.sleep(0.1)
    settle(f)
    seconds = float(os.environ.get("SECONDS_TO_DRAG", "5"))
    with open("/proc/loadavg") as load:
        print("load average before:", load.read().split()[:3])
    apply_design(f, ALONE)
    drag_layer(f, "one text layer", seconds)
    apply_design(f, BUSY)
    drag_layer(f, "5 % frame, photo shadow, five layers (one tiled with shadow)", seconds)

    home = os.environ["LUMIVUE_HOME"]
    framed_time, framed_peak = save_as(f, os.path.join(home, "framed.jpg"))
    # The plain save before and after, so that a warm cache favours neither.
    apply_design(f, "<watermark_model/>")
    plain_time, plain_peak = save_as(f, os.path.join(home, "plain.jpg"))
    apply_design(f, BUSY)
    framed_again, framed_peak_again = save_as(f, os.path.join(home, "framed2.jpg"))
    apply_design(f, "<watermark_model/>")
    plain_again, plain_peak_again = save_as(f, os.path.join(home, "plain2.jpg"))
    framed_time, framed_peak = min(framed_time, framed_again), max(framed_peak, framed_peak_again)
    plain = min(plain_time, plain_again)
    output_mb = 6300 * 4300 * 6 / 2**20  # the framed 16-bit output, about
    plain_peak = max(plain_peak, plain_peak_again)
    print(f"Save As JPEG: plain {plain:.2f} s (peak +{plain_peak:.0f} MB), with the design "
          f"{framed_time:.2f} s = {framed_time / plain:.2f} x (peak +{framed_peak:.0f} MB = "
          f"{framed_peak / output_mb:.2f} x the 16-bit output of {output_mb:.0f} MB; "
          f"+{framed_peak - plain_peak:.0f} MB = {(framed_peak - plain_peak) / output_mb:.2f} x over the plain save's)")
    with open("/proc/loadavg") as load:
        print("load average after:", load.read().split()[:3])
    quit_discarding(f)


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--drive":
        drive()
    else:
        # Save As writes JPEG at quality 90.
        run_session(os.path.abspath(sys.argv[1]), os.path.abspath(__file__), sys.argv[2] if len(sys.argv) > 2 else "5",
                    "<save_quality>90</save_quality>")
