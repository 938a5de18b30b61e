#!/usr/bin/env bash
# The picture of the menu at the top of README.md: the previewer's frame of
# MODESETU.COM's menu on the svga_s3 card with the third mode highlighted.
# `make picture` writes docs/menu.png; a frames test checks it is current.
#
#   scripts/menu_picture.sh PCSIM OUT.png
set -euo pipefail

pcsim=${1:?usage: scripts/menu_picture.sh PCSIM OUT.png}
out=${2:?usage: scripts/menu_picture.sh PCSIM OUT.png}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vmode-picture-XXXXXX")
trap 'rm -rf "$work"' EXIT

cp "$root/assets/VCFG.DAT" "$work/VCFG.DAT"
# Two keys, then the program waits for the next one: the previewer stops it
# there (status 3) with the menu as the last frame.
status=0
"$pcsim" modesetup --card svga_s3 --keys "down down" --dir "$work" --frames "$work/frames" >"$work/log" 2>&1 || status=$?
last=$(find "$work/frames" -name 'frame-*.png' 2>/dev/null | sort | tail -n 1)
if [ "$status" -ne 3 ] || [ -z "$last" ]; then
  echo "menu_picture.sh: the previewer did not stop at the menu (status $status):" >&2
  cat "$work/log" >&2
  exit 1
fi
cp "$last" "$out"
echo "$out: the menu (svga_s3, third mode highlighted)"
