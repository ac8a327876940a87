#!/usr/bin/env bash
# Times the group repair and the restore of 1,000 and 10,000 value findings
# and of 1,000 key findings with subtrees, in a throwaway Wine prefix
# (build/bench/repair).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/setup.sh" >/dev/null

harness=$repo/tests/harness
session=$repo/build/bench/repair
program=$repo/build/x86_64/bench/repair-benchmark.exe
"$harness/wine-session" stop "$session"
rm -rf "$session"
"$harness/wine-session" start "$session"
trap '"$harness/wine-session" stop "$session"' EXIT

for run in "values 1000" "values 10000" "keys 1000"; do
  # shellcheck disable=SC2086
  "$harness/wine-run" "$session" "$program" $run
done
