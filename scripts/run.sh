#!/usr/bin/env bash
# Sets everything up (scripts/setup.sh), then starts Pathmender under Wine in
# a demo prefix of its own (build/demo, never ~/.wine) into which it first
# plants a few dangling entries of a removed program, so that the wizard has
# something to find and repair. On $DISPLAY it runs until its window is
# closed; without a display it runs under Xvfb, walks to the results page by
# itself, waiting for each page to show, saves a picture of each, prints
# their paths and stops; it fails when a page does not come or a picture
# does not show it.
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

# Bare Xvfb has no window manager: Wine's own desktop gives the window its
# frame. What the desktop says (its end when the session stops included)
# goes to its log, not among the demo's lines.
"$harness/wine-run" "$session" explorer /desktop=Pathmender,800x600 "$program" >"$session/desktop.log" 2>&1 &
display=$(cat "$session/display")
export DISPLAY=$display
probe() { "$harness/wine-run" "$session" "$repo/build/x86_64/tests/page_probe.exe" --desktop Pathmender "$@"; }

shots=$repo/build/screenshots
mkdir -p "$shots"
rm -f "$shots"/demo-*.png
previous=""
# Waits for the page by a text it shows, then for the screen to stop
# changing, and keeps its picture; fails when the picture is blank or shows
# nothing new since the page before.
shoot() {
  local name=$1 text=$2 picture=$shots/demo-$1.png
  probe show "$text" || { echo "the page \"$name\" did not appear" >&2; exit 1; }
  local last="" now
  for _ in $(seq 50); do
    now=$(import -window root -crop 800x600+0+0 png:- | tee "$picture" | md5sum)
    [ "$now" = "$last" ] && break
    last=$now
    sleep 0.3
  done
  local colours
  colours=$(identify -format '%k' "$picture")
  [ "$colours" -gt 16 ] || { echo "the picture of \"$name\" is blank ($colours colours)" >&2; exit 1; }
  if [ -n "$previous" ] && cmp -s "$previous" "$picture"; then
    echo "the picture of \"$name\" shows the page before it" >&2
    exit 1
  fi
  previous=$picture
  echo "screenshot: $picture"
}
shoot 1-welcome "Welcome to Pathmender"
probe press "Next >"
shoot 2-error-message "What kind of error message do you see?"
probe press "Next >"
shoot 3-when "I see this error message:"
probe press "Next >"
shoot 4-your-text "Please type the exact text of the error message"
probe press "Next >"
shoot 5-results "The scan is finished."
echo "Pathmender ran under Xvfb in $session/prefix; its desktop's messages are in $session/desktop.log"
