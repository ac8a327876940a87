#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh), then starts Pathmender under Wine in
# a demo prefix of its own (build/demo, never ~/.wine) into which it first
# plants a few dangling entries of a removed program, so that the wizard has
# something to find and repair. On $DISPLAY it runs until its window is
# closed; without a display it runs under Xvfb, walks to the results page by
# itself, saves screenshots, prints their paths and stops.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/setup.sh"

session=$repo/build/demo
harness=$repo/tests/harness
program=$repo/build/x86_64/src/app/pathmender.exe
had_display=${DISPLAY:-}
"$harness/wine-session" start "$session"
trap '"$harness/wine-session" stop "$session"' EXIT

/usr/bin/python3 "$repo/scripts/demo/plant_demo_entries.py" "$session/demo.reg"
"$harness/wine-run" "$session" regedit /s "Z:${session//\//\\}\\demo.reg"

if [ -n "$had_display" ]; then
  "$harness/wine-run" "$session" "$program"
  exit 0
fi

# Bare Xvfb has no window manager: Wine's own desktop gives the window its frame.
"$harness/wine-run" "$session" explorer /desktop=Pathmender,800x600 "$program" &
display=$(cat "$session/display")
export DISPLAY=$display
window_shown() { xwininfo -root -tree 2>/dev/null | grep '"Pathmender": ("pathmender.exe"'; }
for _ in $(seq 300); do
  window_shown >/dev/null && break
  sleep 0.2
done
geometry=$(window_shown | grep -o '[0-9]*x[0-9]*+[0-9]*+[0-9]*' | head -n 1)
[ -n "$geometry" ] || { echo "the Pathmender window did not appear" >&2; exit 1; }
# The Next button, in the window placed by Wine's desktop (frame of 3 and caption of 22 pixels).
left=${geometry#*+}; left=${left%%+*}
top=${geometry##*+}
next_x=$((left + 3 + 397)); next_y=$((top + 22 + 348))

shots=$repo/build/screenshots
mkdir -p "$shots"
shoot() {
  sleep "$1"
  import -window root -crop 800x600+0+0 "$shots/$2.png"
  echo "screenshot: $shots/$2.png"
}
shoot 2 demo-1-welcome
for page in 2-error-message 3-when 4-your-text; do
  xdotool mousemove "$next_x" "$next_y" click 1
  shoot 1 "demo-$page"
done
xdotool mousemove "$next_x" "$next_y" click 1
shoot 8 demo-5-results
echo "Pathmender ran under Xvfb in $session/prefix"
