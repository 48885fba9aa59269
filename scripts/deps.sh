#!/usr/bin/env bash
# Installs the Debian packages the project needs, once; quiet when all are present.
# Usage: scripts/deps.sh [run|test|fuzz|bench]
set -euo pipefail

run_packages=(
  cmake g++ make pkg-config
  qt6-base-dev libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libswscale-dev libzimg-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x
  libxml2-dev libx11-dev libxtst-dev libxext-dev libxkbcommon-dev xkb-data
  fonts-ipafont-gothic fonts-noto-cjk
  librsvg2-bin
)
# The tests' packages; the benchmarks need the same (ffmpeg, mpv, Xvfb).
test_packages=(
  googletest libgtest-dev xvfb xauth x11-utils x11-xkb-utils ffmpeg mpv gstreamer1.0-tools openbox
  # a Wayland session (weston with XWayland): the player opens on X11 there, and
  # its overlay stands over its window
  weston xwayland qt6-wayland
  # a private sound server with a null sink, for the tests that play through one
  pulseaudio pulseaudio-utils
  dbus-daemon desktop-file-utils appstream libglib2.0-bin dpkg-dev
  # the writer of the test pictures too large for ffmpeg
  python3
)

fuzz_packages=(clang libclang-rt-14-dev)
# The benchmarks' sound rows: a private sound server, its tools, and libpulse
# to record its monitor. ./test builds the benchmarks too, so it needs them.
bench_packages=(pulseaudio pulseaudio-utils libpulse-dev)

wanted=("${run_packages[@]}")
if [ "${1:-run}" = test ] || [ "${1:-run}" = bench ]; then wanted+=("${test_packages[@]}"); fi
if [ "${1:-run}" = fuzz ]; then wanted+=("${fuzz_packages[@]}"); fi
if [ "${1:-run}" = test ] || [ "${1:-run}" = bench ]; then wanted+=("${bench_packages[@]}"); fi

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
  [ "${status:0:2}" = "ii" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
