#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need, and any
# further packages named as arguments (the benchmarks' comparison tools).
# Idempotent: when everything is present it returns without touching apt.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # imaging and colour
  liblcms2-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libexiv2-dev
  libraw-dev libheif-dev libde265-dev libheif-examples
  # documents and metadata
  libtinyxml-dev rapidjson-dev libimage-exiftool-perl libfmt-dev
  # system services
  libtbb-dev libssl-dev libcurl4-openssl-dev
  # fuzzing (fuzz/run.sh)
  clang libclang-rt-dev
  # user interface
  qt6-base-dev qt6-svg-dev libxcb1-dev fonts-dejavu fonts-liberation2
  # screenshots of the window layer under a virtual X server
  xvfb xauth x11-xserver-utils xdotool
  # faster rebuilds (the sanitized tree of CI, fresh clones)
  ccache
)

PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
