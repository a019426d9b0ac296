#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows build on a pipe, byte for byte against the Linux build: each
# case runs both programs in fresh folders with the shipped data files, the
# same arguments and the same keys, and compares what they print, their exit
# statuses and the files they leave. Standard error is compared only where
# no system's wording is in it (Windows words its errors its own way).
#   tests/windows/pipe_cases.sh LINUX-BINARY WINDOWS-EXE SOURCE-DIR
set -euo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
source=$(realpath "$3")
: "${WINEPREFIX:?run under a scratch WINEPREFIX}"
export WINEDEBUG=-all
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

down=$'\e[B' up=$'\e[A'
# The journal is off in both (--no-journal): the Windows build has no SQLite.
# name | arguments | keys | files compared afterwards | stderr compared (y/n)
cases=(
  "main menu|--no-journal --link=sim --sim-state=state.json 2|e|state.json|y"
  "NON-VSR edit and store|--no-journal --link=sim --sim-state=state.json --trace=trace.log 2|${down}"$'\r'"${down}"$'\r'"${down}${down}${down}"$'\r'"${up}${up}"$'\rEee'"|state.json trace.log|y"
  "dump|--no-journal --link=sim --sim-fresh --pc-type=2 --dump||-|y"
  "save|--no-journal --link=sim --sim-state=state.json --pc-type=2 --save=unit.img||unit.img state.json|y"
  "save, load and verify|--no-journal --link=sim --sim-state=state.json --pc-type=2 --save=unit.img --load=unit.img --verify=unit.img||unit.img state.json|y"
  "missing image refused|--no-journal --link=sim --sim-fresh --pc-type=2 --load=nosuch.img||-|n"
  "folder refused|--no-journal --link=sim --sim-fresh --pc-type=2 --save=folder||-|y"
)

run() {  # folder program args keys
  local folder=$1 program=$2 args=$3 keys=$4
  mkdir -p "$folder/folder"
  find "$source/data" -maxdepth 1 -type f ! -name '*.usp' -exec cp {} "$folder/" \;
  # shellcheck disable=SC2086 # the arguments are split as written
  (cd "$folder" && printf '%s' "$keys" | $program $args >stdout 2>stderr; echo $? >status) || true
}

failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name args keys files compare_errors <<<"$row"
  folder="$scratch/$(tr -c 'a-z0-9\n' _ <<<"$name")"
  run "$folder/linux" "$linux" "$args" "$keys"
  run "$folder/windows" "wine $windows" "$args" "$keys"
  compared=(status stdout)
  [ "$compare_errors" = y ] && compared+=(stderr)
  [ "$files" != - ] && read -ra more <<<"$files" && compared+=("${more[@]}")
  for file in "${compared[@]}"; do
    if ! cmp -s "$folder/linux/$file" "$folder/windows/$file"; then
      echo "FAIL $name: $file differs"
      diff <(od -c "$folder/linux/$file" 2>&1) <(od -c "$folder/windows/$file" 2>&1) | head -20
      failed=1
    fi
  done
  [ "$(cat "$folder/linux/status")" != 0 ] && [ "$compare_errors" = n ] &&
    [ ! -s "$folder/windows/stderr" ] && { echo "FAIL $name: no error line on Windows"; failed=1; }
  echo "ok   $name (status $(cat "$folder/linux/status"))"
done
exit $failed
