#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh), then runs every test of both builds
# in one CTest run: the 64-bit build's under the host's 64-bit Wine, the
# 32-bit build's under the 32-bit Wine of the root the setup builds, each in
# a fresh throwaway prefix inside its build folder. Extra arguments go to
# ctest (-L x86_64 or -L i686 chooses one build).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/setup.sh"
i386_root=$("$repo/scripts/deps/build-i386-root.sh")

harness=$repo/tests/harness/wine-session
sessions=(x86_64 i686)
stop_sessions() {
  "$harness" stop "$repo/build/x86_64/wine"
  "$harness" --root "$i386_root" stop "$repo/build/i686/wine"
}
stop_sessions
for build in "${sessions[@]}"; do
  rm -rf "$repo/build/$build/wine/prefix" "$repo/build/$build/wine/links" "$repo/build/$build/wine/drive-p"
done
# CTest's cleanup steps stop the sessions; this covers an interrupted run.
trap stop_sessions EXIT
ctest --test-dir "$repo/build" --output-on-failure -j "$(nproc)" "$@"
