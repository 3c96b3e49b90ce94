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
grep -qx "Exec=\"$prefix/bin/rasterwell\"" "$prefix/share/applications/rasterwell.desktop"
test -f "$prefix/share/icons/hicolor/scalable/apps/rasterwell.svg"

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    "$1" & pid=$!
    found=
    for _ in $(seq 100); do
        if xwininfo -root -tree | grep -q "\"Rasterwell\""; then found=1; break; fi
        sleep 0.1
    done
    sleep 0.5
    [ -n "$found" ] && import -window root "$2/installed_program.png"
    kill "$pid"
    wait "$pid" || true
    [ -n "$found" ] || { echo "the installed program showed no window" >&2; exit 1; }
' sh "$prefix/bin/rasterwell" "$artifacts"

RASTERWELL_PREFIX="$prefix" RASTERWELL_SETTINGS_FILE="$XDG_CONFIG_HOME/Quenvail.ini" \
    QT_QPA_PLATFORM=offscreen "$checker"
