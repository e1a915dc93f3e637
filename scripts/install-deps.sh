#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that building, testing, fuzzing and the demo need. Installs only
# what is missing, and refreshes the package lists only when apt does not know a missing package yet.
set -euo pipefail

packages=(
  build-essential cmake g++           # the compiler and the build
  libgtest-dev libgmock-dev googletest  # the tests
  libncurses-dev                      # the sysop console
  clang libclang-rt-14-dev            # the fuzz targets
  faketime                            # running the door at a chosen time of day
  socat                               # bridging a TCP port to a pseudo-terminal
  python3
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
