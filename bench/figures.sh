#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every figure of the README's "Figures" section, from a built tree: the
# Google Benchmark suite (link, image screens, console, idle waits, the
# checksum's misses under bit errors; about four minutes), the link's
# instructions per bit (needs valgrind) and the built program's idle CPU at
# the main menu, a line prompt, the start-up countdown and the frequency watch,
# and a whole EEPROM save through the simulated bridge board when it is built.
#
#   bench/figures.sh [BUILD-DIR]
set -euo pipefail
build=${1:-build}
"$build/fq36adj_bench"
echo
"$(dirname "$0")/instructions_per_bit.sh" "$build/fq36adj_bench"
echo
for at in menu prompt countdown watch; do
  "$(dirname "$0")/idle_cpu.py" "$build/fq36adj" 8 --at="$at"
done
if [ -x "$build/fq36-bridge-sim" ]; then
  echo
  "$(dirname "$0")/bridge_save.py" "$build/fq36-bridge-sim"
fi
