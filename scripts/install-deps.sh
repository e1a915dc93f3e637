#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building, testing, fuzzing and the demo need. Installs only
# what is missing, and refreshes the package lists only when apt does not know a missing package yet.
set -euo pipefail

packages=(
  build-essential cmake g++           # the compiler and the build
  libgtest-dev libgmock-dev googletest  # the tests
  libncurses-dev                      # the sysop console
  libvterm-dev pkgconf                # a terminal emulation for the console's end-to-end tests
  clang libclang-rt-14-dev            # the fuzz targets
  llvm                                # llvm-profdata and llvm-cov for the fuzz coverage report
  faketime                            # running the door at a chosen time of day
  strace                              # counting the door's system calls while it sends a screen
  socat                               # bridging a TCP port to a pseudo-terminal
  lintian                             # checking the Debian package as Debian does
  logrotate                           # checking the package's logrotate entry by a real rotation
  systemd                             # systemd-analyze verify of the example units (already on most systems)
  python3
  libpng-dev zlib1g-dev               # the viewer's PNG pictures and gzip-compressed console fonts
  console-setup-linux                 # the viewer's font 0: the PC's 8x8 characters (Uni2-VGA8)
  hershey-fonts-data                  # the viewer's stand-ins for the stroke fonts 1 to 10
  chromium                            # loading the gallery page in the tests (skipped without it)
  libsixel-dev libsixel-bin           # sixel pictures for callers without RIPscrip; img2sixel in the benchmark
  xvfb xterm x11-apps                 # the sixel picture shown in xterm -ti vt340 (skipped without them)
  mlterm kitty                        # whole visits in real terminals without RIPscrip (each skipped without it)
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed already."
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
if ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
  $sudo apt-get update
fi
echo "install-deps: installing ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
