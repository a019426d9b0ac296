#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Instructions the link spends per bit sent and received, counted exactly by
# valgrind's callgrind (no hardware counters needed): everything executed
# inside link_send_byte and link_receive_byte, the port layer and the
# benchmark's instant monitor included, divided by the bits they moved.
#
#   bench/instructions_per_bit.sh [build/fq36adj_bench]
set -euo pipefail
bench=$(realpath "${1:-build/fq36adj_bench}")
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 2; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# LinkBitsSent and LinkBitsReceived run exactly 1000 iterations of 1000 bytes.
bits=$((1000 * 1000 * 8))
for case in "Sent link_send_byte(unsigned char)" "Received link_receive_byte()"; do
  name=${case%% *}
  function=${case#* }
  (cd "$out" && valgrind --tool=callgrind --callgrind-out-file="$out/$name.cg" \
    --toggle-collect="$function" "$bench" --benchmark_filter="^LinkBits$name" >/dev/null 2>&1)
  total=$(callgrind_annotate --auto=no "$out/$name.cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
  monitor=$(callgrind_annotate --auto=no "$out/$name.cg" 2>/dev/null |
    awk '/IdealMonitor/ { gsub(",", "", $1); sum += $1 } END { print sum + 0 }')
  awk -v name="$name" -v total="$total" -v monitor="$monitor" -v bits="$bits" 'BEGIN {
    printf "bits %-8s %6.1f instructions per bit (%.1f of them the instant monitor'\''s port)\n",
      name, total / bits, monitor / bits }'
done
