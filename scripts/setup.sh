#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need, and any
# further packages named as arguments (the benchmarks' comparison tools).
# Idempotent: when everything is present it returns without touching apt. It also
# generates the locale de_DE.UTF-8, under which a test proves that numbers keep '.'.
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
  xvfb xauth x11-xserver-utils x11-utils xdotool
  # a window manager there, so that maximised windows are maximised (editor screenshots)
  openbox
  # faster rebuilds (the sanitized tree of CI, fresh clones)
  ccache
  # locale data (de_DE.UTF-8 below)
  locales
)

PACKAGES+=("$@")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the locale de_DE.UTF-8"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
