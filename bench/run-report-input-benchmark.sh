#!/usr/bin/env bash
# Times what large input costs the report, in a throwaway prefix
# (build/bench/report-input): the hosts section for a 50 MB hosts file of
# one line and of short lines (time and peak memory, each in a process of
# its own), and the digests of one 500 MB file named three ways.
# COMPARE= names another build's report-benchmark.exe (an older commit's),
# run after this build's on the same input.
set -euo pipefail
source "$(dirname "$0")/session.sh" report-input report-benchmark

for run in "hosts-section 50 one-line" "hosts-section 50 short-lines" "spellings 500"; do
  # shellcheck disable=SC2086
  "$harness/wine-run" "$session" "$program" $run
  if [ -n "${COMPARE:-}" ]; then
    # shellcheck disable=SC2086
    echo "compared build: $("$harness/wine-run" "$session" "$COMPARE" $run)"
  fi
done
