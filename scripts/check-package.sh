#!/usr/bin/env bash
# The package check: builds the Debian package from the release preset, checks it with
# desktop-file-validate, appstreamcli and lintian, unpacks it into a temporary root and starts the
# unpacked program there, offscreen, on the unpacked practice site (--practice --self-check).
# Needs the packaging tools: bash scripts/install-deps.sh --packaging
set -euo pipefail
cd "$(dirname "$0")/.."

bash packaging/icons/draw.sh --check
cmake --preset release >/dev/null
cmake --build --preset release --target package

version=$(sed -n 's/^project(TicketAssistant VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build/release/ticket-assistant_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "check-package: no $deb" >&2; exit 1; }
dpkg-deb --info "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/*.desktop
# Docks match the window (class ticket-assistant) to the entry; practice mode has its own action.
grep -qx 'StartupWMClass=ticket-assistant' "$root"/usr/share/applications/*.desktop
grep -qx 'Exec=ticket-assistant --practice' "$root"/usr/share/applications/*.desktop
# Without a CJK font every text is boxes: one is a dependency, not a recommendation.
dpkg-deb -f "$deb" Depends | grep -q 'fonts-wqy-zenhei | fonts-wqy-microhei | fonts-noto-cjk' || {
    echo "check-package: no CJK font among the dependencies" >&2
    exit 1
}
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml
zcat "$root/usr/share/doc/ticket-assistant/changelog.gz" | head -n 1 | grep -qF "($version)" || {
    echo "check-package: packaging/changelog.in has no entry for $version" >&2
    exit 1
}
# Errors fail; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"

# The unpacked program, with a home of its own, on the unpacked practice site.
home="$root/home"
mkdir -p "$home"
out=$(HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_STATE_HOME="$home/.local/state" \
    QT_QPA_PLATFORM=offscreen timeout 120 "$root/usr/bin/ticket-assistant" --practice --self-check)
echo "$out"
expect() {
    grep -qE "$1" <<<"$out" || { echo "check-package: expected a line matching: $1" >&2; exit 1; }
}
expect '^practice site at http://127\.0\.0\.1:[0-9]+ '
expect '^self-check: booking site http://127\.0\.0\.1:[0-9]+$'
expect "^self-check: station list $root/usr/share/ticket-assistant/stations\.txt\$"
expect '^self-check: window shown: '
expect '^self-check: 出发站 bjn offers (.* )?北京南\|VNP( |$)'
# The practice site ended with the program.
if pgrep -f "$root/usr/lib/ticket-assistant/sitesim" >/dev/null; then
    echo "check-package: the practice site outlived the program" >&2
    exit 1
fi

# Asked without a display.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/ticket-assistant" --version |
    grep -qx "ticket-assistant $version"
"$root/usr/bin/ticket-cli" --version | grep -qx "ticket-cli $version"
"$root/usr/bin/ticket-cli" stations bjn | grep -qx '北京南|VNP'
for page in ticket-assistant ticket-cli; do
    man -l "$root/usr/share/man/man1/$page.1.gz" >/dev/null
done
echo "check-package: $deb is good"
