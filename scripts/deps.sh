#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need.  As root it
# installs what is missing with apt-get; otherwise it names the packages.
set -euo pipefail

packages=(
  make cmake g++ binutils          # both targets (g++ -m16 and GNU ld for DOS)
  libgtest-dev                      # host tests
  libpng-dev                        # the previewer's frames, the font preview
  clang libclang-rt-14-dev          # libFuzzer with ASan and UBSan
  dosbox python3                    # the DOS programs run for real
  xvfb xdotool                      # keys typed into DOSBox in a window
  qemu-system-x86 seabios vgabios   # FreeDOS in QEMU on each VGA BIOS
  bochs bochsbios bochs-term bochs-x  # FreeDOS in Bochs: its text display, its X one for pictures
  mtools dosfstools                 # its floppies, written and checked from the host
  python3-png                       # QEMU's screen against the previewer's frames
  chromium                          # the web page's tests in a real browser (make web)
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(libbenchmark-dev libsdl2-image-dev libavcodec-dev)
elif [ "${1:-}" = "--qemu-window" ]; then
  packages+=(qemu-system-gui)       # QEMU's window, for EMULATOR=qemu make run
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node and npm run DOSBox-X for the tests; any node of 18 or later will do,
# Debian's packages where there is none.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "missing Debian packages: ${missing[*]}" >&2
    echo "install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

# DOSBox-X compiled to WebAssembly (for the tests and the web page) and
# playwright-core (the web page's tests drive Debian's chromium with it), as
# pinned in tests/dosboxx/package-lock.json, into tests/dosboxx/node_modules/
# (not committed).
runner="$(dirname "$0")/../tests/dosboxx"
if ! (cd "$runner" && npm ls --silent >/dev/null 2>&1); then
  echo "installing DOSBox-X for node into tests/dosboxx/node_modules"
  (cd "$runner" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
