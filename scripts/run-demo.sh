#!/usr/bin/env bash
# The run command: builds the program and the practice site, starts the practice site on a free
# loopback port and opens the program on it. The practice site's demo accounts (booking site and
# SMS gateway) are in sim/README.md. A first argument --today makes the practice site speak
# today's protocol as well (QR and SMS login); the other arguments go to the program.
set -euo pipefail
sim_args=()
if [ "${1:-}" = "--today" ]; then
    sim_args+=(--today)
    shift
fi
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target sitesim ticket-assistant

log=$(mktemp)
build/release/sim/sitesim --port 0 "${sim_args[@]}" >"$log" 2>&1 &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true; rm -f "$log"' EXIT

origin=""
for _ in $(seq 1 100); do
    origin=$(sed -n '1s/^listening on //p' "$log")
    [ -n "$origin" ] && break
    sleep 0.1
done
if [ -z "$origin" ]; then
    echo "the practice site did not start:" >&2
    cat "$log" >&2
    exit 1
fi
echo "practice site at $origin (text messages it receives are printed below)"
tail -n +2 -f "$log" &
tail_pid=$!
trap 'kill $sim_pid $tail_pid 2>/dev/null || true; rm -f "$log"' EXIT

TA_BOOKING_ORIGIN="$origin" TA_SMS_ORIGIN="$origin" \
TA_SMS_ACCOUNT="${TA_SMS_ACCOUNT:-smsdemo}" TA_SMS_PASSWORD="${TA_SMS_PASSWORD:-smsdemo123}" \
    build/release/src/app/ticket-assistant "$@"
