#!/bin/sh
# Plays an imgview script with one tool on (--tool TOOL) on a synthetic photo of
# WIDTH x HEIGHT under a virtual X server at 96 and 144 DPI, where the program takes
# real X input; skipped (77) where there is no X server or no xdotool.
# Usage: run_tool_script.sh <imgview> <script> <work folder> <tool> <width> <height>
set -eu
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v xrdb >/dev/null || exit 77
mkdir -p "$3"
photo="$3/photo-$5x$6.png"
[ -f "$photo" ] || "$1" --write-scene landscape "$5" "$6" "$photo"
for dpi in 96 144; do
  xvfb-run -a -s "-screen 0 1920x1200x24 -dpi $dpi -noreset" sh -c \
    'echo "Xft.dpi: $1" | xrdb -nocpp -merge && QT_QPA_PLATFORM=xcb "$2" "$3" --tool "$5" --script "$4"' \
    sh "$dpi" "$1" "$photo" "$2" "$4" || {
    echo "failed at $dpi DPI" >&2
    exit 1
  }
done
