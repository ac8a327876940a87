#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh), then runs every test under Wine in a
# fresh throwaway prefix inside build/x86_64. Extra arguments go to ctest.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/setup.sh"

session=$repo/build/x86_64/wine
harness=$repo/tests/harness/wine-session
"$harness" stop "$session"
rm -rf "$session/prefix" "$session/links" "$session/drive-p"
# CTest's cleanup step stops the session; this covers an interrupted run.
trap '"$harness" stop "$session"' EXIT
ctest --test-dir "$repo/build/x86_64" --output-on-failure -j "$(nproc)" "$@"
