#!/usr/bin/env bash
# Times the findings list with 1,000, 10,000 and 40,000 findings in a
# throwaway prefix with its own display (build/bench/dialog).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/setup.sh" >/dev/null

harness=$repo/tests/harness
session=$repo/build/bench/dialog
program=$repo/build/x86_64/bench/findings-dialog-benchmark.exe
"$harness/wine-session" stop "$session"
rm -rf "$session"
"$harness/wine-session" start "$session"
trap '"$harness/wine-session" stop "$session"' EXIT

for count in 1000 10000 40000; do
  "$harness/wine-run" "$session" "$program" "$count"
done
