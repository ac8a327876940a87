#!/usr/bin/env bash
# Fills a throwaway Wine prefix (build/bench/wine) with a large generated
# registry, then times the full two-view scan against a bare walk of the same
# trees, twice each, alternating, and prints the figures with peak memory.
#   bench/run-scan-benchmark.sh [--keys N] [--values M] [--seed S] [--user-share PERCENT]
# COMPARE= names another build's scan-benchmark.exe (an older commit's): its
# scan runs in each round beside this build's, over the same registry.
# By default 35% of the keys lie under HKEY_CURRENT_USER\Software, which a
# scan meets under two roots and in both views.
set -euo pipefail
source "$(dirname "$0")/session.sh" wine scan-benchmark

files=$session/prefix/drive_c/pmbench/files
mkdir -p "$files"
/usr/bin/python3 "$repo/bench/generate_registry.py" "$session/bench.reg" 'C:\pmbench\files' "$files" "$@"
started=$(date +%s)
"$harness/wine-run" "$session" regedit /s "Z:${session//\//\\}\\bench.reg"
echo "import seconds=$(( $(date +%s) - started ))"

for round in 1 2; do
  for mode in walk scan; do
    echo "round $round: $("$harness/wine-run" "$session" "$program" "$mode")"
  done
  if [ -n "${COMPARE:-}" ]; then
    echo "round $round, compared build: $("$harness/wine-run" "$session" "$COMPARE" scan)"
  fi
done
