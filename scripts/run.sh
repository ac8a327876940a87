#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh), then starts Pathmender under Wine in
# a prefix of its own (build/x86_64/run), never ~/.wine. On $DISPLAY it runs
# until its window is closed; without a display it runs under Xvfb, saves a
# screenshot of its window, prints the path and stops.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/setup.sh"

session=$repo/build/x86_64/run
harness=$repo/tests/harness
program=$repo/build/x86_64/src/app/pathmender.exe
had_display=${DISPLAY:-}
"$harness/wine-session" start "$session"
trap '"$harness/wine-session" stop "$session"' EXIT

if [ -n "$had_display" ]; then
  "$harness/wine-run" "$session" "$program"
  exit 0
fi

# Bare Xvfb has no window manager: Wine's own desktop gives the window its frame.
"$harness/wine-run" "$session" explorer /desktop=Pathmender,800x600 "$program" &
display=$(cat "$session/display")
shown=
for _ in $(seq 300); do
  if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Pathmender": ("pathmender.exe"'; then
    shown=yes
    break
  fi
  sleep 0.2
done
[ -n "$shown" ] || { echo "the Pathmender window did not appear" >&2; exit 1; }
sleep 2  # let it paint
mkdir -p "$repo/build/screenshots"
shot=$repo/build/screenshots/pathmender.png
import -display "$display" -window root -crop 800x600+0+0 "$shot"
echo "Pathmender ran under Xvfb; screenshot: $shot"
