#!/bin/sh
# Plays a gallery script under a virtual X server at 96 and 144 DPI, where the program
# takes real X input; skipped (77) where there is no X server or no xdotool.
# Usage: run_script.sh <ctrlgallery> <script> [more ctrlgallery options, such as --page NAME]
set -eu
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v xrdb >/dev/null || exit 77
program=$1
script=$2
shift 2
for dpi in 96 144; do
  xvfb-run -a -s "-screen 0 1920x1200x24 -dpi $dpi -noreset" sh -c \
    'dpi=$1; program=$2; script=$3; shift 3; echo "Xft.dpi: $dpi" | xrdb -nocpp -merge && QT_QPA_PLATFORM=xcb "$program" --script "$script" "$@"' \
    sh "$dpi" "$program" "$script" "$@" || {
    echo "failed at $dpi DPI" >&2
    exit 1
  }
done
