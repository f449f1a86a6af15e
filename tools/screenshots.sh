#!/bin/sh
# Screenshots of a window program that takes --screenshots DIR (the UI demo, the control
# gallery) at 96 and 144 DPI on a virtual X server, the DPI set as desktops set it
# (Xft.dpi). The server must not reset when xrdb leaves, or it forgets the setting.
# Usage: [SCREEN=WxHxD] screenshots.sh <program> <output folder> [further arguments of the program]
# SCREEN is the virtual screen (1920x1200x24 unless given), e.g. 2560x1440x24 for the
# brush ring of the largest brush, which is drawn over the window rather than as a cursor.
set -eu
screen=${SCREEN:-1920x1200x24}
program=$1
out=$2
shift 2
for dpi in 96 144; do
  xvfb-run -a -s "-screen 0 $screen -dpi $dpi -noreset" sh -c \
    'echo "Xft.dpi: $1" | xrdb -nocpp -merge && dpi=$1 program=$2 out=$3 && shift 3 &&
     QT_QPA_PLATFORM=xcb "$program" --screenshots "$out" "$@"' sh "$dpi" "$program" "$out" "$@"
done
