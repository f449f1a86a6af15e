#!/usr/bin/env python3
"""Screenshots of zn-lumivue on a virtual X server at 96 and 144 DPI: the empty window and
each menu open, the tips and the about dialog, a photo open, the top bar of a changed
photo, each tool of the global step switched on over it (clone with a picked source and a
stroke, liquify with a stroke), each block of the global step open and a curve and a
colour slider halfway through a drag, the save-options dialog, the regional step with two
and with three masks, each mask tool of the regional step in the
middle of drawing (the gradient's veil, the lasso's outline, the quick selection's path)
with its options under the strip, the preset panel at 1, 2 and 3 columns, the preset
dialog creating and updating a preset, the mask brush with a painted mask, (at 96 DPI)
the photo with each built-in preset applied by a double click, and on a 2560x1440 screen
the ring of the largest mask brush (too big for a cursor: the window draws it), and the
watermark step: the photo on its canvas, a simple frame with a round opening, outlines and
a cast shadow, an image frame from a transparent picture, the layers' panels of a text, an
image and a polygon layer, and the save options with the framed size, and the folder
browser: the strip with a selection, the open photo framed and a
cell's buttons, its menu and questions, the computer root, the metadata dialog over one and
over three photos (both pages), the capture time's correction, a preset made, the progress
with a file that could not be written, and the batch dialog's metadata edits. Each is taken by
the program itself through its automation socket.

Usage: editor_screenshots.py BUILD_DIR OUT_DIR [--watermark-only | --browser-only]
(needs xvfb-run, xrdb, xdotool and openbox)
"""
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SESSION = r'''
set -eu
echo "Xft.dpi: $DPI" | xrdb -nocpp -merge
# A window manager maximises the window as a desktop does.
openbox >/dev/null 2>&1 &
sleep 1
QT_QPA_PLATFORM=xcb "$PROGRAM" &
exec "$PYTHON" "$SCRIPT" "$DRIVE"
'''


def request(sock_file, line):
    sock_file.write((line + "\n").encode())
    sock_file.flush()
    return json.loads(sock_file.readline())


def click(x, y, repeat=1):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(repeat), "--delay", "80", "1"],
                   check=True)


def find_window(node, match):
    if match(node):
        return node
    for child in node.get("children", []):
        found = find_window(child, match)
        if found:
            return found
    return None


def wait_for(f, ready, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        d = request(f, "dump")
        if ready(d):
            return d
        time.sleep(0.1)
    sys.exit("the editor did not reach the state in time")


def thumbnails_ready(d):
    items = d["state"]["presets"]["items"]
    return items and all(i["ready"] for i in items if i["visible"])


def settled(f):
    """Waits until the window's picture stops changing (the full-quality render)."""
    request(f, "idle")
    time.sleep(1.0)


def preset_shots(f, out, dpi):
    presets = request(f, "dump")["state"]["presets"]
    folder = next(x for x in presets["folders"] if x["name"] == "Landscape")
    click(folder["x"], folder["y"])
    wait_for(f, thumbnails_ready)
    time.sleep(0.8)  # past the double-click guard of the folder's click
    # Large, medium and small previews are 1, 2 and 3 columns; the size chooser is a menu.
    for columns in (1, 2, 3):
        tree = request(f, "dump")["window"]
        combo = find_window(tree, lambda w: w["class"].endswith("CMenuComboBox") and w["id"] == 1001 and w["visible"])
        x, y, w, h = combo["screen"]
        click(x + w // 2, y + h // 2)
        time.sleep(0.5)
        subprocess.run(["xdotool", "key"] + ["Down"] * columns + ["Return"], check=True)
        wait_for(f, lambda d: d["state"]["presets"]["columns"] == columns and thumbnails_ready(d))
        request(f, "idle")
        time.sleep(0.5)
        request(f, f"screenshot {out}/lumivue-presets-{columns}col-{dpi}.png")


def preset_looks(f, out):
    """Each built-in preset applied to the open photo with a double click, then undone."""
    names = [x["name"] for x in request(f, "dump")["state"]["presets"]["folders"]]
    for name in names:
        d = request(f, "dump")
        if d["state"]["presets"]["folder"]:
            # The mouse's back button over the panel returns to the folder list.
            item = d["state"]["presets"]["items"][0]
            subprocess.run(["xdotool", "mousemove", str(item["x"]), str(item["y"]), "click", "8"], check=True)
            d = wait_for(f, lambda d: not d["state"]["presets"]["folder"])
        row = next(x for x in d["state"]["presets"]["folders"] if x["name"] == name)
        click(row["x"], row["y"])
        d = wait_for(f, lambda d: d["state"]["presets"]["folder"] == name)
        if not d["state"]["presets"]["items"]:
            continue
        d = wait_for(f, thumbnails_ready)
        time.sleep(0.8)  # past the double-click guard of the folder's click
        for item in d["state"]["presets"]["items"]:
            index = request(f, "dump")["state"]["history_index"]
            click(item["x"], item["y"], repeat=2)
            wait_for(f, lambda d: d["state"]["history_index"] == index + 1)
            settled(f)
            safe = (name + "-" + item["name"]).replace(" ", "_")
            request(f, f"screenshot {out}/lumivue-look-{safe}.png")
            request(f, "command 200")
            wait_for(f, lambda d: d["state"]["history_index"] == index)
            time.sleep(0.6)


def photo_rect(d):
    """The main image window's screen rectangle: x, y, width, height."""
    wnd = find_window(d["window"], lambda w: w["class"] == "LVCTRL::CImageWnd" and w["id"] == 1001)
    return wnd["screen"]


def xdo(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True)


def drag(x0, y0, x1, y1, steps=15):
    xdo("mousemove", x0, y0, "mousedown", "1")
    for i in range(1, steps + 1):
        time.sleep(0.03)
        xdo("mousemove", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
    time.sleep(0.1)
    xdo("mouseup", "1")


def retouch(f, name):
    """A clone source picked and a stroke drawn beside it, or a liquify stroke; then the
    pointer resting over the photo so the brush and the source mark show."""
    x, y, w, h = photo_rect(request(f, "dump"))
    if name == "clone":
        xdo("mousemove", x + w * 3 // 10, y + h // 2, "keydown", "ctrl", "sleep", "0.3", "click", "1", "sleep", "0.2",
            "keyup", "ctrl")
        drag(x + w * 6 // 10, y + h // 2, x + w * 7 // 10, y + h // 2)
    else:
        drag(x + w * 3 // 10, y + h // 2, x + w * 6 // 10, y + h // 2)
    # The clone stroke is applied on the worker; its frame follows.
    request(f, "idle")
    xdo("mousemove", x + w * 3 // 4, y + h * 2 // 5)
    time.sleep(1.0)
    request(f, "idle")


def global_blocks(tree):
    """The accordion blocks of the global step's right panel, by title."""
    page = find_window(tree, lambda w: w["class"].endswith("CRightPanelGlobalPage"))
    blocks = []

    def collect(node):
        if "collapsed" in node.get("state", {}):
            blocks.append(node)
        for child in node.get("children", []):
            collect(child)
    collect(page)
    return blocks


def open_only(f, title):
    """Opens the block titled `title` with a click on its title line, every other one closed."""
    for _ in range(12):
        blocks = global_blocks(request(f, "dump")["window"])
        # Closing first: with every block closed the panel scrolls back to its top, where
        # every title is on the screen (at 144 DPI an open block scrolls the others away).
        wrong = next((b for b in blocks if b["visible"] and not b["state"]["collapsed"] and b["text"] != title),
                     next((b for b in blocks if b["visible"] and b["state"]["collapsed"] and b["text"] == title), None))
        if wrong is None:
            return
        x, y, w, h = wrong["screen"]
        collapsed = wrong["state"]["collapsed"]
        click(x + w // 2, y + 12)
        wait_for(f, lambda d: next(b for b in global_blocks(d["window"]) if b["text"] == wrong["text"])["state"]["collapsed"]
                 != collapsed)
    sys.exit(f"the block {title} did not open alone")


def drag_shots(f, out, dpi):
    """A drag caught halfway on the curve and on a colour slider (the step each makes is
    undone). Taken while the panel is scrolled to its top, as after the photo opened."""
    open_only(f, "Curves")
    curve = find_window(request(f, "dump")["window"], lambda w: w["class"].endswith("CCurveWnd") and w["visible"])
    x, y, w, h = curve["screen"]
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "mousedown", "1"], check=True)
    for step in range(1, 31):
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2 - step)], check=True)
    settled(f)
    request(f, f"screenshot {out}/lumivue-drag-curves-{dpi}.png")
    undo_after_release(f)
    open_only(f, "Color")
    tree = request(f, "dump")["window"]
    label = find_window(tree, lambda w: w["class"].endswith("CLabel") and w["visible"] and w["text"] == "Blue")
    slider = find_window(tree, lambda w: w["class"].endswith("CSlider") and w["visible"] and w["screen"][1] == label["screen"][1])
    x, y, w, h = slider["screen"]
    x += slider["state"]["thumb_x"]
    subprocess.run(["xdotool", "mousemove", str(x), str(y + h // 2), "mousedown", "1"], check=True)
    for step in range(1, 41):
        subprocess.run(["xdotool", "mousemove", str(x + step), str(y + h // 2)], check=True)
    settled(f)
    request(f, f"screenshot {out}/lumivue-drag-color-{dpi}.png")
    undo_after_release(f)


def block_shots(f, out, dpi):
    """Each block of the global step open on its own."""
    for block in global_blocks(request(f, "dump")["window"]):
        name = block["text"]
        open_only(f, name)
        settled(f)
        request(f, f"screenshot {out}/lumivue-block-{name.lower().replace(' ', '_')}-{dpi}.png")
    open_only(f, "Basic")


def undo_after_release(f):
    """Ends a drag and takes its step back."""
    index = request(f, "dump")["state"]["history_index"]
    subprocess.run(["xdotool", "mouseup", "1"], check=True)
    wait_for(f, lambda d: d["state"]["history_index"] == index + 1)
    request(f, "command 200")
    wait_for(f, lambda d: d["state"]["history_index"] == index)


def preset_dialog_shots(f, out, dpi):
    """The preset dialog creating a preset (kept with its proposed name), then updating it."""
    request(f, "command 235")
    wait_for(f, lambda d: d["dialog"] is not None)
    time.sleep(0.8)
    request(f, f"screenshot {out}/lumivue-presetdialog-create-{dpi}.png")
    request(f, "dialog 1")
    d = wait_for(f, lambda d: d["dialog"] is None and d["state"]["presets"]["items"])
    item = next(i for i in d["state"]["presets"]["items"] if i["selected"])
    time.sleep(0.8)  # past the double-click guard
    subprocess.run(["xdotool", "mousemove", str(item["x"]), str(item["y"]), "click", "3"], check=True)
    entry = next(e for e in wait_for(f, lambda d: any(e["text"].startswith("Update") for e in d["popup_items"]))["popup_items"]
                 if e["text"].startswith("Update"))
    click(entry["x"], entry["y"])
    wait_for(f, lambda d: d["dialog"] is not None)
    time.sleep(0.8)
    request(f, f"screenshot {out}/lumivue-presetdialog-update-{dpi}.png")
    request(f, "dialog 2")
    wait_for(f, lambda d: d["dialog"] is None)


def top_bar_edited(f, out, dpi):
    """The top bar of a changed photo with a step to undo and one to redo."""
    index = request(f, "dump")["state"]["history_index"]
    for command in ("239", "212", "200"):
        request(f, f"command {command}")
        time.sleep(1.0)
    wait_for(f, lambda d: d["state"]["history_index"] == index + 1 and d["state"]["modified"])
    settled(f)
    request(f, f"screenshot {out}/lumivue-topbar-edited-{dpi}.png")
    request(f, "command 200")
    wait_for(f, lambda d: d["state"]["history_index"] == index)


def regional_three_masks(f, out, dpi):
    """The regional step once a third mask is made."""
    request(f, "command 242")
    wait_for(f, lambda d: len(d["state"]["masks"]) == 3)
    settled(f)
    request(f, f"screenshot {out}/lumivue-regional-3masks-{dpi}.png")


def main_view(f):
    """The main image window's screen rectangle."""
    tree = request(f, "dump")["window"]
    view = find_window(tree, lambda w: w["class"] == "LVCTRL::CImageWnd" and w["id"] == 1001 and w["visible"])
    return view["screen"]


def mask_tool_shots(f, out, dpi):
    """Each region tool switched on and caught half-way through drawing, then dropped."""
    x, y, w, h = main_view(f)

    def at(fx, fy):
        return [str(x + int(w * fx)), str(y + int(h * fy))]

    drawings = (
        # Start fixed, the pointer on its way to the end: the veil follows.
        ("gradient", 222, [["mousemove"] + at(0.3, 0.3), ["click", "1"], ["mousemove"] + at(0.55, 0.6)]),
        # Three corners clicked, the pointer at the fourth: the outline, not yet closed.
        ("lasso", 224, [["mousemove"] + at(0.3, 0.3), ["click", "1"], ["mousemove"] + at(0.6, 0.3), ["click", "1"],
                        ["mousemove"] + at(0.6, 0.6), ["click", "1"], ["mousemove"] + at(0.35, 0.62)]),
        # The button held along a path: the stroke's path shows.
        ("quickselect", 225, [["mousemove"] + at(0.3, 0.5), ["mousedown", "1"]] +
         [["mousemove"] + at(0.3 + 0.03 * i, 0.5 - 0.01 * i) for i in range(1, 10)]),
    )
    for name, command, moves in drawings:
        request(f, f"command {command}")
        time.sleep(1.0)
        request(f, "idle")
        for move in moves:
            subprocess.run(["xdotool"] + move, check=True)
            time.sleep(0.05)
        time.sleep(0.5)
        request(f, "idle")
        request(f, f"screenshot {out}/lumivue-masktool-{name}-{dpi}.png")
        # Escape drops the drawing (the stroke is let go outside the photo first).
        if name == "quickselect":
            subprocess.run(["xdotool", "mousemove", "1", "1", "mouseup", "1"], check=True)
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        time.sleep(0.3)
        if command in [int(k) for k, on in request(f, "dump")["state"]["tool_states"].items() if on]:
            request(f, f"command {command}")
        time.sleep(0.3)


def connect(seconds=30):
    """The automation socket of the program the session started, once its window is up."""
    deadline = time.time() + seconds
    while True:
        try:
            sock = socket.socket(socket.AF_UNIX)
            sock.connect(os.environ["LUMIVUE_AUTOMATION"])
            break
        except OSError:
            if time.time() > deadline:
                sys.exit("the editor did not start")
            time.sleep(0.05)
    f = sock.makefile("rwb")
    while request(f, "dump")["window"] is None:
        time.sleep(0.05)
    return f


def drive():
    out, dpi = os.environ["OUT"], os.environ["DPI"]
    f = connect()
    time.sleep(1.0)
    request(f, "idle")
    request(f, f"screenshot {out}/lumivue-empty-{dpi}.png")
    menus = [m["text"].strip().lower() for m in request(f, "dump")["menus"]]
    for index, name in enumerate(menus):
        # Alt alone puts the focus in the menu bar; Right moves along, Down opens.
        # A click on the title, as a user opens it (the bar's titles at 96 DPI, scaled).
        x, y = [26, 73, 124, 177][index] * int(dpi) // 96, 9 * int(dpi) // 96
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "ZN Lumivue"], check=True,
                                capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], check=True)
        time.sleep(0.6)
        request(f, f"screenshot {out}/lumivue-menu-{name}-{dpi}.png")
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        time.sleep(0.3)
    for name, command in (("tips", 400), ("about", 403)):
        request(f, f"command {command}")
        time.sleep(1.0)
        request(f, f"screenshot {out}/lumivue-{name}-{dpi}.png")
        if name == "about":
            request(f, "dialog 2")
        else:
            # The tips window is not modal: it closes as a user closes it.
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            time.sleep(0.3)
    # A photo open (Ctrl+O answered with the scene), then save as's options dialog.
    request(f, "file " + os.environ["PHOTO"])
    request(f, "command 100")
    while request(f, "dump")["state"]["edit_step"] != 0:
        time.sleep(0.1)
    time.sleep(1.5)
    request(f, "idle")
    request(f, f"screenshot {out}/lumivue-photo-{dpi}.png")
    top_bar_edited(f, out, dpi)
    # Each tool on (its button pressed, its options under the buttons), then off untouched.
    for name, command in (("crop", 215), ("straighten", 216), ("lens", 217), ("redeye", 218), ("blemish", 219),
                          ("clone", 220), ("liquify", 221)):
        request(f, f"command {command}")
        time.sleep(1.0)
        request(f, "idle")
        if command >= 220:
            retouch(f, name)
        request(f, f"screenshot {out}/lumivue-tool-{name}-{dpi}.png")
        request(f, f"command {command}")
        time.sleep(0.3)
        # Back to the opened photo for the next pictures.
        while request(f, "dump")["state"]["history_index"] > 0:
            request(f, "command 200")
            time.sleep(0.3)
    drag_shots(f, out, dpi)
    block_shots(f, out, dpi)
    preset_shots(f, out, dpi)
    if dpi == "96":
        preset_looks(f, out)
    preset_dialog_shots(f, out, dpi)
    request(f, "command 103")
    while request(f, "dump")["dialog"] is None:
        time.sleep(0.1)
    time.sleep(1.0)
    request(f, f"screenshot {out}/lumivue-saveoptions-{dpi}.png")
    request(f, "dialog 2")
    time.sleep(0.3)
    # The regional step with a second mask.
    request(f, "command 207")
    while request(f, "dump")["state"]["edit_step"] != 1:
        time.sleep(0.1)
    request(f, "command 242")
    time.sleep(1.5)
    request(f, "idle")
    request(f, f"screenshot {out}/lumivue-regional-{dpi}.png")
    regional_three_masks(f, out, dpi)
    # The mask brush on, a stroke painted across the photo: the mask's overlay along it.
    request(f, "command 223")
    x0, y0, x1, y1 = request(f, "dump")["state"]["main_view_photo"]
    y = (y0 + y1) // 2
    subprocess.run(["xdotool", "mousemove", str(x0 + (x1 - x0) // 5), str(y), "mousedown", "1"], check=True)
    for x in range(x0 + (x1 - x0) // 5, x0 + (x1 - x0) * 3 // 5, 12):
        subprocess.run(["xdotool", "mousemove", str(x), str(y - (x - x0) // 8)], check=True)
    subprocess.run(["xdotool", "mouseup", "1"], check=True)
    time.sleep(1.5)
    request(f, "idle")
    request(f, f"screenshot {out}/lumivue-maskbrush-{dpi}.png")
    mask_tool_shots(f, out, dpi)
    # Quit without keeping the changes.
    request(f, "command 107")
    time.sleep(0.5)
    if request(f, "dump")["dialog"] is not None:
        request(f, "dialog 7")


def drive_brush_ring():
    """The mask brush at size 100 (settings.xml) over the photo, the pointer resting on it."""
    out, dpi = os.environ["OUT"], os.environ["DPI"]
    f = connect()
    request(f, "file " + os.environ["PHOTO"])
    request(f, "command 100")
    wait_for(f, lambda d: d["state"]["edit_step"] == 0 and "main_view_photo" in d["state"])
    request(f, "command 207")
    wait_for(f, lambda d: d["state"]["edit_step"] == 1)
    request(f, "command 223")
    d = wait_for(f, lambda d: d["state"]["tool_states"]["223"] == 1)
    x0, y0, x1, y1 = d["state"]["main_view_photo"]
    # Two moves: the window sees the pointer arrive, then follow it.
    xdo("mousemove", (x0 + x1) // 2 - 5, (y0 + y1) // 2, "mousemove", (x0 + x1) // 2, (y0 + y1) // 2)
    settled(f)
    request(f, f"screenshot {out}/lumivue-brushring-2560-{dpi}.png")
    # Nothing was changed: the program quits without a question.
    request(f, "command 107")


def write_frame_picture(path, width=400, height=300):
    """A brown RGBA frame picture with a transparent window in its middle."""
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            inside = width * 0.15 <= x < width * 0.85 and height * 0.17 <= y < height * 0.83
            row += bytes((0, 0, 0, 0) if inside else (120, 70 + (x + y) % 40, 30, 255))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))


def drive_watermark():
    """The watermark step: the photo, a simple frame with effects, an image frame, Save As."""
    out, dpi, home = os.environ["OUT"], os.environ["DPI"], os.environ["LUMIVUE_HOME"]
    f = connect()
    request(f, "file " + os.environ["PHOTO"])
    request(f, "command 100")
    wait_for(f, lambda d: d["state"]["edit_step"] == 0 and "main_view_photo" in d["state"])
    request(f, "command 208")
    wait_for(f, lambda d: d["state"]["watermark"]["canvas"]["wm_quality"] == 1)
    settled(f)
    request(f, f"screenshot {out}/lumivue-watermark-photo-{dpi}.png")
    picture = os.path.join(home, "window.png")
    write_frame_picture(picture)
    designs = {
        "frame": '<wm><frame type="simple"><simple_frame><color r="235" g="230" b="220"/>'
                 '<frames t="50" b="50" l="50" r="50" link="15"/><photo_shape>round</photo_shape>'
                 '<outline enable="true"><color r="90" g="60" b="40"/><shape>frame</shape><width>30</width>'
                 '<offset>20</offset></outline></simple_frame><photo_effects><outline enable="true">'
                 '<color r="255" g="255" b="255"/><width>15</width></outline><shadow enable="true">'
                 '<color r="0" g="0" b="0"/><opacity>70</opacity><offset>30</offset><radius>40</radius>'
                 '<angle>450</angle></shadow></photo_effects></frame></wm>',
        "imageframe": f'<wm><frame type="image"><image_frame><file>{picture}</file></image_frame></frame></wm>',
    }
    for name, xml in designs.items():
        model = os.path.join(home, name + ".xml")
        with open(model, "w") as file:
            file.write(xml)
        before = request(f, "dump")["state"]["watermark"]["history_index"]
        request(f, "wf_model " + model)
        wait_for(f, lambda d: d["state"]["watermark"]["history_index"] == before + 1 and
                 d["state"]["watermark"]["canvas"]["wm_quality"] == 1)
        settled(f)
        request(f, f"screenshot {out}/lumivue-watermark-{name}-{dpi}.png")
    layer_shots(f, out, dpi, picture)
    request(f, "command 103")
    while request(f, "dump")["dialog"] is None:
        time.sleep(0.1)
    time.sleep(1.0)
    request(f, f"screenshot {out}/lumivue-watermark-saveoptions-{dpi}.png")
    request(f, "dialog 2")
    time.sleep(0.3)
    request(f, "command 107")
    time.sleep(0.5)
    if request(f, "dump")["dialog"] is not None:
        request(f, "dialog 7")


def layer_shots(f, out, dpi, picture):
    """The layers' block for a text, an image and a polygon layer, each added by its button,
    with the frame block folded so that the layer's panels show whole."""
    def visible(cls, text):
        return lambda w: w.get("visible") and w["class"].endswith(cls) and w["text"] == text

    tree = request(f, "dump")["window"]
    frame = find_window(tree, lambda w: w.get("visible") and "collapsed" in w.get("state", {}) and w["text"] == "Frame")
    if frame and not frame["state"]["collapsed"]:
        click(frame["screen"][0] + frame["screen"][2] // 2, frame["screen"][1] + 12)
        time.sleep(0.5)
    for name, button in (("text", "wm_text"), ("image", "wm_image"), ("shape", "wm_poly")):
        d = request(f, "dump")
        before = d["state"]["watermark"]["history_index"]
        if name == "image":
            request(f, "file " + picture)
        b = find_window(d["window"], visible("CImagePushButton", button))
        click(b["screen"][0] + b["screen"][2] // 2, b["screen"][1] + b["screen"][3] // 2)
        wait_for(f, lambda d: d["state"]["watermark"]["history_index"] == before + 1 and
                 d["state"]["watermark"]["canvas"]["wm_quality"] == 1)
        settled(f)
        request(f, f"screenshot {out}/lumivue-watermark-layer-{name}-{dpi}.png")


def strip_items(d):
    return {i["name"]: i for i in d["state"]["browser"]["items"]}


def centre(node):
    x, y, w, h = node["screen"]
    return x + w // 2, y + h // 2


def dialog_titled(title):
    return lambda d: d["dialog"] is not None and d["dialog"]["title"] == title


def dialog_control(d, control_id):
    return find_window(d["dialog"]["tree"], lambda w: w["id"] == control_id and w["visible"])


def click_control(f, title, control_id):
    """A click on the control of the dialog titled `title`, once it shows."""
    d = wait_for(f, lambda d: dialog_titled(title)(d) and dialog_control(d, control_id))
    click(*centre(dialog_control(d, control_id)))


def shoot(f, out, name, dpi):
    settled(f)
    request(f, f"screenshot {out}/lumivue-browser-{name}-{dpi}.png")


def strip_menu(f, cell, text):
    """The strip's menu on a cell, and the item with that text chosen (None: left open)."""
    x, y = centre(strip_items(request(f, "dump"))[cell])
    xdo("mousemove", x, y, "sleep", "0.2", "click", "3")
    d = wait_for(f, lambda d: len(d["popup_items"]) > 0)
    if text is None:
        return
    entry = next(e for e in d["popup_items"] if e["text"] == text)
    xdo("mousemove", entry["x"], entry["y"], "sleep", "0.2", "click", "1")


def metadata_pages(f, out, title, name, dpi):
    """Both pages of the metadata dialog titled `title`: the shot information, then the
    description (the tab bar's second tab, reached with the keyboard)."""
    wait_for(f, lambda d: dialog_titled(title)(d) and dialog_control(d, 2001))
    shoot(f, out, f"{name}-shot", dpi)
    tab = dialog_control(request(f, "dump"), 1004)
    x, y, w, h = tab["screen"]
    xdo("mousemove", x + 12, y + 8, "click", "1", "sleep", "0.2", "key", "Right")
    shoot(f, out, f"{name}-description", dpi)
    xdo("key", "Left")


def drive_browser():
    """The folder strip of the bottom panel and the metadata dialogs over its photos."""
    out, dpi, home = os.environ["OUT"], os.environ["DPI"], os.environ["LUMIVUE_HOME"]
    photos = os.path.join(home, "photos")
    subprocess.run([os.environ["PHOTO_FOLDER"], photos, "24", "800", "600"], check=True)
    for name in ("Holiday", "Studio"):
        os.mkdir(os.path.join(photos, name))
    # A raw file by its name (rotation asks about it), whose content no decoder takes.
    with open(os.path.join(photos, "a-raw.dng"), "wb") as raw:
        raw.write(b"II*\0 not a raw")
    exiftool = subprocess.run(["sh", "-c", "command -v exiftool"], capture_output=True).returncode == 0
    if exiftool:
        for index, artist in ((1, "Ann"), (2, "Bob"), (3, "Ann")):
            subprocess.run(["exiftool", "-q", "-overwrite_original", f"-Artist={artist}", "-Copyright=Studio North",
                            "-DateTimeOriginal=2023:03:26 01:15:00", os.path.join(photos, f"img{index}.jpg")],
                           check=True)
    f = connect()
    request(f, "file " + os.path.join(photos, "img3.jpg"))
    request(f, "command 100")
    wait_for(f, lambda d: d["state"]["browser"]["folder"] == photos and
             all(i["thumbnail"] for i in d["state"]["browser"]["items"][:8] if i["name"].startswith("img")))
    # The strip: two photos selected, the open one framed, the pointer on a third with its buttons.
    items = strip_items(request(f, "dump"))
    click(*centre(items["img5.jpg"]))
    x, y = centre(items["img7.jpg"])
    xdo("mousemove", x, y, "keydown", "ctrl", "click", "1", "keyup", "ctrl")
    x, y = centre(items["img6.jpg"])
    xdo("mousemove", x, y, "sleep", "0.3", "mousemove", x + 1, y + 1)
    shoot(f, out, "strip", dpi)
    # The pointer on a cell's command button: its name in the label.
    left, top = items["img6.jpg"]["screen"][:2]
    inset = items["img6.jpg"]["screen"][3] * 4 // 100
    xdo("mousemove", left + inset + 8 * int(dpi) // 96, top + inset + 8 * int(dpi) // 96)
    shoot(f, out, "strip-button", dpi)
    strip_menu(f, "img7.jpg", None)
    shoot(f, out, "menu", dpi)
    xdo("key", "Escape")
    # The questions: trash, rename, and a raw file among the photos to turn.
    strip_menu(f, "img7.jpg", "Move to Trash")
    wait_for(f, lambda d: d["dialog"] is not None)
    shoot(f, out, "question-trash", dpi)
    request(f, "dialog 7")
    click(*centre(strip_items(request(f, "dump"))["img7.jpg"]))
    strip_menu(f, "img7.jpg", "Rename\u2026")
    wait_for(f, lambda d: d["dialog"] is not None)
    shoot(f, out, "question-rename", dpi)
    request(f, "dialog 2")
    items = strip_items(wait_for(f, lambda d: d["dialog"] is None))
    click(*centre(items["img8.jpg"]))
    x, y = centre(items["a-raw.dng"])
    xdo("mousemove", x, y, "keydown", "ctrl", "click", "1", "keyup", "ctrl")
    strip_menu(f, "img8.jpg", "Rotate Right")
    wait_for(f, lambda d: d["dialog"] is not None)
    shoot(f, out, "question-raw", dpi)
    request(f, "dialog 7")
    wait_for(f, lambda d: d["dialog"] is None)
    # The computer root: up from the photos' folder until the root view shows.
    bar = find_window(request(f, "dump")["window"], lambda w: w["class"].endswith("CImagePushButton") and
                      w["id"] == 1002 and w["visible"] and w["screen"][1] > 600)
    while request(f, "dump")["state"]["browser"]["folder"] != "<COMPUTER>":
        click(*centre(bar))
        time.sleep(0.3)
    shoot(f, out, "root", dpi)

    # Metadata of one photo and of three (the creators differ), both pages each.
    request(f, "metadata " + os.path.join(photos, "img4.jpg"))
    metadata_pages(f, out, "Metadata", "metadata-1", dpi)
    request(f, "dialog 2")
    wait_for(f, lambda d: d["dialog"] is None)
    three = [os.path.join(photos, f"img{i}.jpg") for i in (1, 2, 3)]
    request(f, "metadata " + "\t".join(three))
    metadata_pages(f, out, "Metadata (3)", "metadata-3", dpi)
    # The capture time's correction.
    click_control(f, "Metadata (3)", 2075)
    click_control(f, "Correct Capture time", 1002)
    shoot(f, out, "capture-time", dpi)
    request(f, "dialog 2")
    # A preset made of the copyright: its name, then the fields it keeps.
    click_control(f, "Metadata (3)", 1001)
    d = wait_for(f, lambda d: d["dialog"] is not None and d["dialog"]["title"] != "Metadata (3)" and
                 dialog_control(d, 1000))
    prompt = d["dialog"]["title"]
    click_control(f, prompt, 1000)
    xdo("key", "ctrl+a", "type", "--delay", "30", "Studio set")
    click_control(f, prompt, 1)
    wait_for(f, dialog_titled("Create Preset"))
    shoot(f, out, "preset-create", dpi)
    request(f, "dialog 2")
    # The second photo cannot be written: the progress lists it, Retry offered.
    click_control(f, "Metadata (3)", 2001)
    xdo("key", "ctrl+a", "type", "--delay", "30", "Studio 2024")
    os.rename(three[1], three[1] + ".away")
    click_control(f, "Metadata (3)", 1007)
    wait_for(f, lambda d: d["dialog"] is not None and dialog_control(d, 4), 120)
    shoot(f, out, "progress-failures", dpi)
    os.rename(three[1] + ".away", three[1])
    # Closed, and the metadata dialog left without saving the rest again.
    for _ in range(10):
        d = request(f, "dump")
        if d["dialog"] is None:
            break
        request(f, "dialog 7" if d["dialog"].get("message") else "dialog 2")
        time.sleep(0.5)

    # The batch dialog's metadata edits, from the strip's Batch… over a selection.
    strip = find_window(request(f, "dump")["window"], lambda w: w["class"].endswith("CFolderPhotoList"))
    while request(f, "dump")["state"]["browser"]["folder"] != photos:
        xdo("mousemove", *centre(strip), "click", "8")  # back
        time.sleep(0.3)
    items = strip_items(request(f, "dump"))
    click(*centre(items["img4.jpg"]))
    strip_menu(f, "img4.jpg", "Batch\u2026")
    d = wait_for(f, lambda d: d["dialog"] is not None and dialog_control(d, 1018))
    batch = d["dialog"]["title"]
    check = dialog_control(d, 1017)
    if not check.get("checked", False):
        click(*centre(check))
    click_control(f, batch, 1018)
    wait_for(f, lambda d: d["dialog"] is not None and d["dialog"]["title"] != batch)
    shoot(f, out, "batch-metadata", dpi)
    request(f, "dialog 2")
    wait_for(f, dialog_titled(batch))
    request(f, "dialog 2")
    wait_for(f, lambda d: d["dialog"] is None)
    # Nothing was changed: the program quits without a question.
    request(f, "command 107")


def session(build, out, photo, dpi, screen, drive_mode, tools):
    """One virtual X session at `dpi` on a `screen` (WxH) screen, driven by `drive_mode`,
    with settings.xml holding `tools` (tool options)."""
    with tempfile.TemporaryDirectory() as home:
        # The tips would cover the empty window at a first start: they get their own picture.
        with open(os.path.join(home, "settings.xml"), "w") as settings:
            settings.write(f"<settings><show_help_startup>0</show_help_startup>{tools}</settings>")
        env = dict(os.environ, DPI=dpi, OUT=out, PHOTO=photo, LUMIVUE_HOME=home, PYTHON=sys.executable,
                   PHOTO_FOLDER=os.path.join(build, "tools", "photo_folder"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   SCRIPT=os.path.abspath(__file__), PROGRAM=os.path.join(build, "bin", "zn-lumivue"),
                   LUMIVUE_AUTOMATION=os.path.join(home, "auto.sock"), DRIVE=drive_mode)
        subprocess.run(["xvfb-run", "-a", "-s", f"-screen 0 {screen}x24 -dpi {dpi} -noreset",
                        "sh", "-c", SESSION], env=env, check=True)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--drive":
        drive()
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--drive-brush-ring":
        drive_brush_ring()
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--drive-watermark":
        drive_watermark()
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--drive-browser":
        drive_browser()
        return
    build, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    photo = os.path.join(out, "scene.png")
    subprocess.run([os.path.join(build, "tools", "imgview", "imgview"), "--write-scene", "landscape", "3000", "2000",
                    photo], check=True)
    if "--browser-only" not in sys.argv[3:]:
        for dpi in ("96", "144"):
            session(build, out, photo, dpi, "1920x1200", "--drive-watermark", "")
    if "--watermark-only" in sys.argv[3:]:
        return
    for dpi in ("96", "144"):
        session(build, out, photo, dpi, "1920x1200", "--drive-browser", "")
    if "--browser-only" in sys.argv[3:]:
        return
    for dpi in ("96", "144"):
        session(build, out, photo, dpi, "1920x1200", "--drive", "")
    # The largest brush with a half feather: the solid ring and the dashed one.
    ring_brush = "<tool_options><mask_brush><brush><size>100</size><feather>50</feather></brush></mask_brush></tool_options>"
    for dpi in ("96", "144"):
        session(build, out, photo, dpi, "2560x1440", "--drive-brush-ring", ring_brush)


if __name__ == "__main__":
    main()
