#!/usr/bin/env bash
# Times the group repair and the restore of 1,000 and 10,000 value findings
# and of 1,000 key findings with subtrees, in a throwaway Wine prefix
# (build/bench/repair).
set -euo pipefail
source "$(dirname "$0")/session.sh" repair repair-benchmark

for run in "values 1000" "values 10000" "keys 1000"; do
  # shellcheck disable=SC2086
  "$harness/wine-run" "$session" "$program" $run
done
