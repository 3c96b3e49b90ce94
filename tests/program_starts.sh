#!/bin/sh
# Starts the program on a virtual X server as a user would, waits for its window, keeps a
# screenshot and checks that the first start stored its settings.
set -eu
program=$1
artifacts=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime"
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    "$1" & pid=$!
    found=
    for _ in $(seq 100); do
        if xwininfo -root -tree | grep -q "\"Rasterwell\""; then found=1; break; fi
        sleep 0.1
    done
    sleep 0.5
    [ -n "$found" ] && import -window root "$2/program_starts.png"
    kill "$pid"
    wait "$pid" || true
    [ -n "$found" ] || { echo "no window titled Rasterwell appeared" >&2; exit 1; }
' sh "$program" "$artifacts"

grep -q '^Option1=True$' "$XDG_CONFIG_HOME/Quenvail.ini"
echo "window appeared; screenshot in $artifacts/program_starts.png"
