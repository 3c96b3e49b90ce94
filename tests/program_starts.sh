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

"$(dirname "$0")/show_window.sh" "$program" "$artifacts/program_starts.png"

grep -q '^Option1=True$' "$XDG_CONFIG_HOME/Quenvail.ini"
echo "window appeared; screenshot in $artifacts/program_starts.png"
