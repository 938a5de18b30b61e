#!/usr/bin/env bash
# The C and C++ sources in the house style (.clang-format), with Debian's
# clang-format:
#
#   scripts/format.sh           reformat them in place (make format)
#   scripts/format.sh --check   list the files that differ from it; fails if any do
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
