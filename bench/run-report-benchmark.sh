#!/usr/bin/env bash
# Times the MD5 of a file and the whole system report on a fresh Wine prefix,
# then with 2,000 and 4,000 planted entries naming real files, then the
# console program's report with a 50 MB hosts file (memory) and with one
# 1 GB file named three times (time), in a throwaway prefix
# (build/bench/report).
set -euo pipefail
source "$(dirname "$0")/session.sh" report report-benchmark

cli="Z:${repo//\//\\}\\build\\x86_64\\src\\app\\pathmender-cli.exe"
for run in "md5 512" "report 0" "report 0" "report 2000" "report 4000"; do
  # shellcheck disable=SC2086
  "$harness/wine-run" "$session" "$program" $run
done
# The console program as users run it: a hosts file of block lists, and one
# large program named three times. CLI= measures another build's program.
"$harness/wine-run" "$session" "$program" hosts 50 "${CLI:-$cli}"
"$harness/wine-run" "$session" "$program" mentions 1024 "${CLI:-$cli}"
