#!/usr/bin/env bash
# Times the findings list with 1,000, 10,000 and 40,000 findings in a
# throwaway prefix with its own display (build/bench/dialog).
set -euo pipefail
source "$(dirname "$0")/session.sh" dialog findings-dialog-benchmark

for count in 1000 10000 40000; do
  "$harness/wine-run" "$session" "$program" "$count"
done
