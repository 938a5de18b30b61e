#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, and no more: as root it
# installs what is missing with apt-get; otherwise it names the packages.
#
#   scripts/deps.sh run         make run: build the programs and the previewer, DOSBox's window
#   scripts/deps.sh run-qemu    EMULATOR=qemu make run: the same, FreeDOS in a QEMU window
#   scripts/deps.sh test        make test: every test (and the npm packages, into tests/dosboxx/node_modules)
#   scripts/deps.sh web         make web: the web page (the release, the previewer, DOSBox-X's files from npm)
#   scripts/deps.sh bench       make bench: the benchmarks
#
# Every command the scripts and tests call is named by its package (with
# --no-install-recommends nothing else comes along): a fresh minimal Debian
# (debootstrap --variant=minbase) needs nothing more.
set -euo pipefail

# Each group: the packages of one need, each line saying what calls them.
build=(
  make cmake g++ binutils           # both targets (g++ -m16 and GNU ld for DOS)
  libpng-dev                        # the previewer's frames, the font tool
  python3                           # the scripts (run, release, machine list)
)
dosbox=(dosbox)                     # the DOS programs for real
qemu=(
  qemu-system-x86 seabios vgabios   # FreeDOS in QEMU on each VGA BIOS
  mtools                            # its floppies, written and read from the host
)
qemu_window=(qemu-system-gui)       # QEMU's window (make run, and the tests of it)
node=(nodejs npm)                   # DOSBox-X (WebAssembly) under node, and its files for the web page
tests=(
  libgtest-dev                      # host tests
  clang libclang-rt-14-dev          # libFuzzer with ASan and UBSan
  clang-format git                  # the sources against the house style (scripts/format.sh)
  xvfb xauth xdotool                # DOSBox in a window on a private display (xvfb-run calls xauth), keys typed
  bochs bochsbios bochs-term bochs-x  # FreeDOS in Bochs: its text display, its X one for pictures
  dosfstools                        # fsck.fat over the floppies afterwards
  python3-png                       # QEMU's screen against the previewer's frames
  mount                             # a full tmpfs for DOSBox's host folder
  chromium                          # the web page's tests in a real browser
)
bench=(libbenchmark-dev libsdl2-image-dev libavcodec-dev)

purpose=${1:-test}
case $purpose in
  run) packages=("${build[@]}" "${dosbox[@]}") ;;
  run-qemu) packages=("${build[@]}" "${qemu[@]}" "${qemu_window[@]}") ;;
  test) packages=("${build[@]}" "${dosbox[@]}" "${qemu[@]}" "${qemu_window[@]}" "${node[@]}" "${tests[@]}") ;;
  web) packages=("${build[@]}" mtools "${node[@]}") ;;  # mtools: the release's floppy
  bench) packages=("${build[@]}" "${dosbox[@]}" "${bench[@]}") ;;
  *) echo "deps.sh: what for? run, run-qemu, test, web or bench, not '$purpose'" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  case $p in
    # Any node of 18 or later and its npm will do: Debian's where there are none.
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing for $purpose: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "missing Debian packages (for $purpose): ${missing[*]}" >&2
    echo "install them with: sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

# DOSBox-X compiled to WebAssembly (for the tests and the web page) and
# playwright-core (the web page's tests drive Debian's chromium with it), as
# pinned in tests/dosboxx/package-lock.json, into tests/dosboxx/node_modules/
# (not committed).
if [ "$purpose" = test ] || [ "$purpose" = web ]; then
  runner="$(dirname "$0")/../tests/dosboxx"
  if ! (cd "$runner" && npm ls --silent >/dev/null 2>&1); then
    echo "installing DOSBox-X for node into tests/dosboxx/node_modules"
    (cd "$runner" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
fi
