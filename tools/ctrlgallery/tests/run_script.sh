#!/bin/sh
# Plays a gallery script under a virtual X server at 96 and 144 DPI, where the program
# takes real X input; skipped (77) where there is no X server or no xdotool.
# Usage: run_script.sh <ctrlgallery> <script> [page]
set -eu
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v xrdb >/dev/null || exit 77
page=${3:-controls}
for dpi in 96 144; do
  xvfb-run -a -s "-screen 0 1920x1200x24 -dpi $dpi -noreset" sh -c \
    'echo "Xft.dpi: $1" | xrdb -nocpp -merge && QT_QPA_PLATFORM=xcb "$2" --page "$4" --script "$3"' sh "$dpi" "$1" "$2" "$page" || {
    echo "failed at $dpi DPI" >&2
    exit 1
  }
done
