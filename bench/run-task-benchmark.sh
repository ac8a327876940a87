#!/usr/bin/env bash
# Starts the Task Scheduler in a throwaway Wine session (build/bench/tasks),
# registers COUNT tasks there (1000 by default), times reading them and the
# scheduled tasks area's scan twice, and removes them.
#   bench/run-task-benchmark.sh [COUNT]
set -euo pipefail
source "$(dirname "$0")/session.sh" tasks task-scan-benchmark

# Wine's first net start in a new session may find the service database still
# locked and start nothing; the second finds the service running.
for _ in 1 2 3; do "$harness/wine-run" "$session" net start schedule >/dev/null 2>&1 || true; done
"$harness/wine-run" "$session" "$program" "$@"
