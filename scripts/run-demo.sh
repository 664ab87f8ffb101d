#!/usr/bin/env bash
# The run command: builds the program and the practice site, and opens the program in practice
# mode: the practice site starts on a free loopback port, its address and every text message it
# receives are printed here, and it ends with the program. The practice site's demo accounts
# (booking site and SMS gateway) are in sim/README.md. A first argument --today makes the
# practice site speak today's protocol as well (QR and SMS login); the other arguments go to the
# program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target sitesim ticket-assistant
exec build/release/src/app/ticket-assistant --practice "$@"
