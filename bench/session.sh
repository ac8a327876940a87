# Sourced by the benchmark scripts: sets everything up, then starts a
# throwaway Wine session for the benchmark named in $1 (build/bench/$1),
# stopped again when the script ends. Sets repo, harness, session and
# program (build/x86_64/bench/$2.exe).
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$repo/scripts/setup.sh" >/dev/null

harness=$repo/tests/harness
session=$repo/build/bench/$1
program=$repo/build/x86_64/bench/$2.exe
"$harness/wine-session" stop "$session"
rm -rf "$session"
"$harness/wine-session" start "$session"
trap '"$harness/wine-session" stop "$session"' EXIT
