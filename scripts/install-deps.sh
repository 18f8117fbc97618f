#!/usr/bin/env bash
# Installs every Debian 12 package the project builds and tests with.
# Idempotent: does nothing when every package is already installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libgl-dev libegl-dev libegl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-libav gstreamer1.0-tools gstreamer1.0-alsa gstreamer1.0-pipewire
  libopencv-dev opencv-data libtinyxml-dev
  libx11-dev libxext-dev libxfixes-dev libxi-dev libxtst-dev libxrandr-dev
  libasound2-dev libasound2-plugins
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev libyuv-dev
  libcurl4-openssl-dev libssl-dev libudev-dev libbackward-cpp-dev libdw-dev
  v4l-utils pkexec fonts-dejavu-core fonts-liberation2 libfontconfig-dev libpng-dev
  # for the tests
  xvfb xauth xdotool x11-utils trayer dbus dbus-x11 libglib2.0-bin desktop-file-utils
  pulseaudio pulseaudio-utils pipewire pipewire-bin wireplumber
  ffmpeg mediainfo imagemagick
)

# One query for every package: a query each takes seconds in all on a loaded machine.
declare -A installed=()
while read -r name status; do
  if [ "$status" = "installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  [ -n "${installed[$package]:-}" ] || missing+=("$package")
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages are installed"
else
  echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${packages[@]}"
fi
