#!/bin/sh
# Starts a program on a virtual X server, waits for its window titled "Rasterwell", keeps a
# screenshot of the screen and ends the program. Fails when no such window appears.
set -eu
program=$1
screenshot=$2

show() {
    # A start of its own for the search for a free display: see tests/CMakeLists.txt.
    xvfb-run -a -n "$1" -s "-screen 0 1024x768x24" sh -c '
        "$1" & pid=$!
        found=
        for _ in $(seq 100); do
            if xwininfo -root -tree 2>/dev/null | grep -q "\"Rasterwell\""; then
                found=1
                break
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        sleep 0.5
        [ -n "$found" ] && import -window root "$2"
        kill "$pid" 2>/dev/null || true
        wait "$pid" || true
        [ -n "$found" ] || { echo "no window titled Rasterwell appeared" >&2; exit 1; }
    ' sh "$program" "$screenshot"
}

# Two xvfb-run started at the same moment can pick the same display and one of them loses
# its server: that says nothing of the program, so it gets another display and a second go.
show $((300 + $$ % 600)) || show $((1000 + $$ % 600))
