#!/usr/bin/env bash
# What `make run` starts once both targets are built: MODESETU.COM in a
# DOSBox window, then MODETEST.COM on the mode saved (EMULATOR=qemu:
# MODESETU.COM on FreeDOS in a QEMU window), or, when there is no display to
# open one on (or no emulator), the previewer pcsim on the simulated PC with
# a key script, which leaves the frames as PNGs, and then pcsim modetest,
# which leaves the saved mode's test card as a PNG.  Either way it ends by
# showing the VMODE.CFG written.
#
#   EMULATOR dosbox (default) or qemu
#   MACHINE  a machine of tests/dosbox/machines.py of that emulator (default
#            svga_s3, for QEMU qemu_std; QEMU's choose the VGA BIOS); the
#            previewer runs on the machine's capture
#   KEYS     the previewer's key script (default "down down right enter")
#   BUILD    the build folder (default build)
#   VMODE_DOS_DIR  the DOS programs (default BUILD/dos)
#   DOSBOX_STARTS  how often DOSBox is started when it cannot open its
#            window (default 3) before the previewer runs instead
set -euo pipefail

cd "$(dirname "$0")/.."
build=${BUILD:-build}
# The DOS programs: where make dos put them (the Makefile exports it).
dos_dir=${VMODE_DOS_DIR:-$build/dos}
emulator=${EMULATOR:-dosbox}
case $emulator in
  dosbox) machine=${MACHINE:-svga_s3} ;;
  qemu) machine=${MACHINE:-qemu_std} ;;
  *) echo "run.sh: EMULATOR must be dosbox or qemu, not '$emulator'" >&2; exit 2 ;;
esac
keys=${KEYS:-down down right enter}
pcsim="$build/host/tools/pcsim/pcsim"

# The machine's emulator and whether it has a capture, from the machine list.
if ! read -r machine_emulator machine_capture < <(python3 tests/dosbox/machines.py --emulator-of "$machine" 2>/dev/null); then
  echo "run.sh: MACHINE must be a machine of tests/dosbox/machines.py (python3 tests/dosbox/machines.py lists them), not '$machine'" >&2
  exit 2
fi
if [ "$machine_emulator" != "$emulator" ]; then
  echo "run.sh: $machine is a machine of $machine_emulator, not of $emulator (EMULATOR=$machine_emulator)" >&2
  exit 2
fi

# True when $DISPLAY names an X server that answers.
display_reachable() {
  [ -n "${DISPLAY:-}" ] || return 1
  if command -v xdpyinfo >/dev/null 2>&1; then
    timeout 5 xdpyinfo >/dev/null 2>&1
  elif command -v xset >/dev/null 2>&1; then
    timeout 5 xset q >/dev/null 2>&1
  else
    case $DISPLAY in
      :*) local n=${DISPLAY#:}; n=${n%%.*}; [ -S "/tmp/.X11-unix/X$n" ] ;;
      *) return 0 ;;  # a remote display: let DOSBox find out
    esac
  fi
}

# The VMODE.CFG in the run folder, whatever the case of its name.
mode_file() { find "$run_dir" -maxdepth 1 -type f -iname vmode.cfg -print -quit 2>/dev/null; }

# VMODE.CFG's bytes and fields: four little-endian 32-bit integers (mode
# number, width, height, bits per pixel) and the emulated flag.
show_mode_file() {
  local f=$1 size
  size=$(stat -c %s "$f")
  echo "${f#"$(pwd)"/} ($size bytes):"
  od -An -tx1 -v -w17 "$f" | sed 's/^ */  /'
  if [ "$size" -ne 17 ]; then
    echo "  not the 17-byte record the engine reads"
    return
  fi
  local -a b
  read -r -a b <<<"$(od -An -tu1 -v "$f" | tr '\n' ' ')"
  local -a v=()
  for i in 0 4 8 12; do
    local x=$((b[i] | b[i + 1] << 8 | b[i + 2] << 16 | b[i + 3] << 24))
    ((x >= 2147483648)) && x=$((x - 4294967296))
    v+=("$x")
  done
  printf '  modeNumber %d (%Xh), width %d, height %d, bitsPerPixel %d, emulated %d\n' \
    "${v[0]}" "$(( v[0] & 0xFFFFFFFF ))" "${v[1]}" "${v[2]}" "${v[3]}" "${b[16]}"
}

mkdir -p "$build/run"
run_dir=$(cd "$build/run" && pwd -P)
if [ -f "$dos_dir/VCFG.DAT" ]; then
  cp "$dos_dir/VCFG.DAT" "$run_dir/VCFG.DAT"
else
  cp assets/VCFG.DAT "$run_dir/VCFG.DAT"
fi

# Whether the run below writes VMODE.CFG: compared with this marker afterwards.
marker="$run_dir/.run-start"
touch "$marker"
sleep 0.01

# The previewer on the simulated PC with the key script, after a line that
# says why it runs instead of the emulator.
run_previewer() {
  echo "$1: running the previewer on the simulated PC instead."
  if [ ! -x "$pcsim" ]; then
    echo "run.sh: $pcsim is missing: build it with make host" >&2
    exit 1
  fi
  if [ "$machine_capture" != captured ]; then
    echo "run.sh: the previewer has no capture of the machine $machine (python3 tests/dosbox/machines.py --names)" >&2
    exit 2
  fi
  echo "+ $pcsim modesetup --card $machine --keys \"$keys\" --dir $build/run --frames $build/run/frames"
  "$pcsim" modesetup --card "$machine" --keys "$keys" --dir "$run_dir" --frames "$run_dir/frames" || status=$?
  if compgen -G "$run_dir/frames/frame-*.png" >/dev/null; then
    echo "The frames as PNGs: $build/run/frames/frame-*.png"
  fi
  # The saved mode as MODETEST.COM shows it.
  if [ -n "$(mode_file)" ] && [ "$(mode_file)" -nt "$marker" ]; then
    echo "+ $pcsim modetest --card $machine --args \"\" --dir $build/run --frames $build/run/pictures"
    "$pcsim" modetest --card "$machine" --args "" --dir "$run_dir" --frames "$run_dir/pictures" |
      sed -n '/^--- console/,/^pictures/p' | sed "s|$run_dir|$build/run|"
  fi
}

# DOSBox that cannot open its window on the display says so in its log
# ("Exit to error: Can't init SDL Couldn't open X11 display") and still ends
# with status 0; on a busy machine a later start usually gets through.
DOSBOX_STARTS=${DOSBOX_STARTS:-3}
sdl_failure() { grep -m1 -o "Can't init SDL.*" "$1"; }

status=0
if [ -z "${DISPLAY:-}" ]; then
  run_previewer "No display (DISPLAY is not set)"
elif ! display_reachable; then
  run_previewer "The display $DISPLAY does not answer"
elif [ "$emulator" = qemu ]; then
  if ! command -v qemu-system-i386 >/dev/null 2>&1; then
    run_previewer "QEMU is not installed"
  elif [ ! -f "$dos_dir/MODESETU.COM" ]; then
    run_previewer "$dos_dir/MODESETU.COM is missing (make dos)"
  else
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/vmode-run-XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
    cp "$dos_dir/MODESETU.COM" "$run_dir/MODESETU.COM"
    files=(-f "$run_dir/MODESETU.COM" -f "$run_dir/VCFG.DAT")
    old=$(mode_file)
    if [ -n "$old" ]; then files+=(-f "$old"); fi
    # What this machine cannot show, said before it starts; where that is
    # the screen, the program's standard output goes to a file, shown after.
    limits=$(python3 tests/dosbox/machines.py --cannot-show "$machine")
    output=()
    if [ -n "$limits" ]; then
      echo "$machine: $limits."
      output=(--stdout)
    fi
    echo "Starting MODESETU.COM on FreeDOS in a QEMU window (machine $machine: $(python3 tests/dosbox/machines.py --start "$machine"))"
    echo "Arrows choose (Right: emulated sizes, Left: real), Enter saves, Esc leaves; B: holds the files of $build/run."
    VMODE_DOS_DIR="$(cd "$dos_dir" && pwd -P)" python3 tests/dosbox/qemu.py --window --timeout 0 -m "$machine" \
      "${files[@]}" "${output[@]}" --out "$scratch/out" MODESETU.COM >"$scratch/qemu.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      cause=$(grep -m1 -io "could not initiali[sz]e.*\|gtk initialization failed.*\|display .* is not available.*" "$scratch/qemu.log" || true)
      if [ -n "$cause" ]; then
        status=0
        run_previewer "QEMU could not open its window on $DISPLAY ($cause)"
      else
        echo "QEMU ended with status $status:"
        tail -n 20 "$scratch/qemu.log"
      fi
    else
      if grep -q "^QEMU's window was closed" "$scratch/qemu.log"; then
        echo "QEMU's window was closed: the run ends there."
      elif [ ${#output[@]} -gt 0 ]; then
        echo "MODESETU.COM's standard output:"
        sed -n '/^standard output/,/^files in B:/p' "$scratch/qemu.log" | sed '1d;$d'
      else
        # The text screen the program left.
        sed -n '/^video mode/,/^files in B:/p' "$scratch/qemu.log" | sed '1d;$d'
      fi
      # The floppy's VMODE.CFG back into the run folder when the run changed
      # it, however it ended; put in place whole (a copy, then a rename).
      new=$(find "$scratch/out" -maxdepth 1 -iname vmode.cfg -print -quit 2>/dev/null)
      if [ -n "$new" ] && ! { [ -n "$old" ] && cmp -s "$new" "$old"; }; then
        cp "$new" "$run_dir/.VMODE.CFG.new"
        if [ -n "$old" ] && [ "$old" != "$run_dir/VMODE.CFG" ]; then rm -f "$old"; fi
        mv -f "$run_dir/.VMODE.CFG.new" "$run_dir/VMODE.CFG"
      fi
    fi
  fi
elif ! command -v dosbox >/dev/null 2>&1; then
  run_previewer "DOSBox is not installed"
elif [ ! -f "$dos_dir/MODESETU.COM" ]; then
  run_previewer "$dos_dir/MODESETU.COM is missing (make dos)"
else
  cp "$dos_dir/MODESETU.COM" "$run_dir/MODESETU.COM"
  # Then the saved mode as the engine will set it (MODETEST.COM), when there is one.
  start=MODESETU.COM
  if [ -f "$dos_dir/MODETEST.COM" ]; then
    cp "$dos_dir/MODETEST.COM" "$run_dir/MODETEST.COM"
    printf '@echo off\r\nMODESETU.COM\r\nif exist VMODE.CFG MODETEST.COM\r\n' >"$run_dir/RUN.BAT"
    start=RUN.BAT
  fi
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/vmode-run-XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  python3 tests/dosbox/dosbox.py --config-only "$run_dir" -m "$machine" "$start" >"$scratch/dosbox.conf"
  echo "Starting MODESETU.COM in DOSBox (machine=$machine, cputype=386) in $run_dir, then MODETEST.COM"
  echo "Arrows choose (Right: emulated sizes, Left: real), Enter saves, Esc leaves; a key ends the test card."
  cause=""
  for ((start = 1; start <= DOSBOX_STARTS; start++)); do
    status=0
    HOME="$scratch" dosbox -conf "$scratch/dosbox.conf" >"$scratch/dosbox.log" 2>&1 || status=$?
    cause=$(sdl_failure "$scratch/dosbox.log") || { cause=""; break; }
    if ((start < DOSBOX_STARTS)); then
      echo "DOSBox could not open its window ($cause), start $start of $DOSBOX_STARTS: starting it again."
      sleep 1
    fi
  done
  if [ -n "$cause" ]; then
    status=0
    run_previewer "DOSBox could not open its window on $DISPLAY in $DOSBOX_STARTS starts ($cause)"
  elif [ "$status" -ne 0 ]; then
    echo "DOSBox ended with status $status:"
    tail -n 20 "$scratch/dosbox.log"
  fi
fi

f=$(mode_file)
if [ -z "$f" ]; then
  echo "No VMODE.CFG was written (the menu was left with Esc, or the save failed)."
elif [ "$f" -nt "$marker" ]; then
  echo "VMODE.CFG written:"
  show_mode_file "$f"
else
  echo "VMODE.CFG was not rewritten in this run; it still holds an earlier choice:"
  show_mode_file "$f"
fi
rm -f "$marker"
exit "$status"
