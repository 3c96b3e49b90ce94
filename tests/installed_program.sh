#!/bin/sh
# Installs the program into a fresh prefix, starts the installed copy on a virtual X server
# as a user would, and checks what it found there.
set -eu
build=$1
checker=$2
artifacts=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/some prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
grep -qx "Exec=\"$prefix/bin/rasterwell\" %F" "$prefix/share/applications/rasterwell.desktop"
test -f "$prefix/share/icons/hicolor/scalable/apps/rasterwell.svg"

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
"$(dirname "$0")/show_window.sh" "$prefix/bin/rasterwell" "$artifacts/installed_program.png"

RASTERWELL_PREFIX="$prefix" RASTERWELL_SETTINGS_FILE="$XDG_CONFIG_HOME/Quenvail.ini" \
    QT_QPA_PLATFORM=offscreen "$checker"
