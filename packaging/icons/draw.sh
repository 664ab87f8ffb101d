#!/usr/bin/env bash
# Draws the PNG icons from ticket-assistant.svg (rsvg-convert, Debian package librsvg2-bin).
# With --check, draws them into a temporary folder and fails when the committed ones differ.
set -euo pipefail
cd "$(dirname "$0")"
out=.
if [ "${1:-}" = --check ]; then
    out=$(mktemp -d)
    trap 'rm -rf "$out"' EXIT
fi
for size in 16 24 32 48 64 128 256; do
    rsvg-convert -w $size -h $size ticket-assistant.svg -o "$out/ticket-assistant-$size.png"
done
if [ "$out" != . ]; then
    for size in 16 24 32 48 64 128 256; do
        cmp -s "$out/ticket-assistant-$size.png" "ticket-assistant-$size.png" || {
            echo "packaging/icons: ticket-assistant-$size.png is not drawn from the SVG;" \
                 "run packaging/icons/draw.sh" >&2
            exit 1
        }
    done
fi
