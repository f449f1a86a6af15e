#!/bin/sh
# Plays an imgview script on a synthetic photo under a virtual X server at 96 and
# 144 DPI, where the program takes real X input; skipped (77) where there is no X
# server or no xdotool.
# Usage: run_script.sh <imgview> <script> <work folder>
set -eu
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v xrdb >/dev/null || exit 77
mkdir -p "$3"
"$1" --write-scene landscape 2400 1600 "$3/photo.png"
for dpi in 96 144; do
  xvfb-run -a -s "-screen 0 1920x1200x24 -dpi $dpi -noreset" sh -c \
    'echo "Xft.dpi: $1" | xrdb -nocpp -merge && QT_QPA_PLATFORM=xcb "$2" "$3" --script "$4"' \
    sh "$dpi" "$1" "$3/photo.png" "$2" || {
    echo "failed at $dpi DPI" >&2
    exit 1
  }
done
