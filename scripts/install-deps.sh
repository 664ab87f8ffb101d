#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run; with --packaging also
# the tools that check the Debian package (scripts/check-package.sh, run by .ci/run).
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-translations-l10n
    libcurl4-openssl-dev libpcre2-dev libssl-dev
    libcpp-httplib-dev nlohmann-json3-dev libqrencode-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-wqy-zenhei curl dbus-daemon
    clang libclang-rt-14-dev
    xvfb openbox x11-utils
)
if [ "${1:-}" = --packaging ]; then
    PACKAGES+=(dpkg-dev file desktop-file-utils appstream lintian librsvg2-bin man-db procps)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all ${#PACKAGES[@]} packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
