#!/bin/sh
# Runs a test program on a virtual X server, where windows reach a real screen that
# can be read back; skipped (77) where there is no xvfb-run.
# Usage: run_xvfb.sh <test program> [arguments]
set -eu
command -v xvfb-run >/dev/null || exit 77
exec xvfb-run -a -s "-screen 0 1600x1200x24 -dpi 96 -noreset" env QT_QPA_PLATFORM=xcb "$@"
