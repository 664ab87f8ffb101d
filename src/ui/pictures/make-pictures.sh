#!/usr/bin/env bash
# Rebuilds the window pictures (needs qrencode and Qt 6). The PNG files are committed; the build
# does not run this.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -fPIC make-pictures.cpp -o "$tmp/make-pictures" \
    $(pkg-config --cflags --libs Qt6Gui)
picture() { # name text caption
    qrencode -l M -s 1 -m 2 -o "$tmp/$1-qr.png" "$2"
    QT_QPA_PLATFORM=offscreen "$tmp/make-pictures" "$tmp/$1-qr.png" "$3" "$1.png"
}
picture sponsor-a "ticket-assistant 1.1: 谢谢你的支持，祝你一路顺风！" "支持开发"
picture sponsor-b "ticket-assistant 1.1: 有用的话，请把它介绍给朋友。" "推荐给朋友"
picture contact "ticket-assistant 1.1: 问题与建议请写进项目的问题列表。" "联系开发者"
