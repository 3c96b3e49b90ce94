#!/bin/sh
# Small batches, where the fixed cost of a run shows: one small icon through rasterwell-convert
# against rsvg-convert (into a fresh folder, and replacing the image already there), and the
# icons through rasterwell-convert against the in-process limit (bench_render in-process: each
# icon parsed, drawn and encoded in one process). Interleaved in one script: each round runs
# every measurement once, in an order that turns from round to round, and each figure is the
# median of the rounds' ratios. Give several programs to set them side by side (a copy of an
# earlier build, say), each with its rasterwell-render beside it. Run from the build folder:
#   ../bench/bench_small.sh [ROUNDS] [ICONS] [PROGRAM...]
set -eu
rounds=${1:-15}
count=${2:-300}
shift 2 2>/dev/null || shift $#
[ $# -gt 0 ] || set -- ./rasterwell-convert
limit=$(realpath ./bench/bench_render)
repeat=20 # single-file runs timed together, so that one clock reading covers many
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/icons"
i=0
find /usr/share/icons/Adwaita/scalable -name '*.svg' | sort | head -n "$count" | while read -r icon; do
    i=$((i + 1))
    cp "$icon" "$work/icons/$i-$(basename "$icon")"
done
one=$(find /usr/share/icons/Adwaita/scalable -name 'edit-copy-symbolic.svg' | head -n 1)
[ -n "$one" ] || one=$(ls "$work"/icons/*.svg | head -n 1)
cp "$one" "$work/one.svg"

now() { date +%s%N; }

# Nanoseconds for $repeat runs of one tool on the icon: fresh (a new empty folder each run) or
# replace (the image of the last run is there).
single() { # tool (rsvg or a program), fresh|replace, tag
    base="$work/single-$3"
    if [ "$2" = fresh ]; then
        rm -rf "$base"
        n=0
        while [ "$n" -lt "$repeat" ]; do
            n=$((n + 1))
            mkdir -p "$base/$n"
        done
    fi
    mkdir -p "$base/1"
    sync
    n=0
    t0=$(now)
    while [ "$n" -lt "$repeat" ]; do
        n=$((n + 1))
        [ "$2" = fresh ] && out="$base/$n" || out="$base/1"
        if [ "$1" = rsvg ]; then
            rsvg-convert -o "$out/one.png" "$work/one.svg"
        else
            "$1" -q -o "$out" "$work/one.svg"
        fi
    done
    t1=$(now)
    echo $((t1 - t0))
}

# Milliseconds of one run over the icons into an empty folder.
batch() { # program, tag
    rm -rf "$work/batch-$2"
    mkdir "$work/batch-$2"
    sync
    t0=$(now)
    "$1" -q -o "$work/batch-$2" "$work/icons"
    t1=$(now)
    echo $(((t1 - t0) / 1000))
}

# Warm the caches, and leave an image for the first replacing runs.
single rsvg replace rsvg >/dev/null
"$limit" in-process "$work/icons" >/dev/null
n=0
for program in "$@"; do
    n=$((n + 1))
    single "$program" replace "p$n" >/dev/null
    batch "$program" "p$n" >/dev/null
done

: >"$work/times"
r=0
while [ "$r" -lt "$rounds" ]; do
    r=$((r + 1))
    # One line a round and program: fresh and replacing times of it and of rsvg-convert, then
    # its icons and the in-process limit (microseconds).
    n=0
    for program in "$@"; do
        n=$((n + 1))
        if [ $(((r + n) % 2)) -eq 0 ]; then
            pf=$(single "$program" fresh "p$n")
            rf=$(single rsvg fresh rsvg)
            rr=$(single rsvg replace rsvg)
            pr=$(single "$program" replace "p$n")
            pb=$(batch "$program" "p$n")
            lb=$(echo "$("$limit" in-process "$work/icons") * 1000" | bc)
        else
            lb=$(echo "$("$limit" in-process "$work/icons") * 1000" | bc)
            pb=$(batch "$program" "p$n")
            pr=$(single "$program" replace "p$n")
            rr=$(single rsvg replace rsvg)
            rf=$(single rsvg fresh rsvg)
            pf=$(single "$program" fresh "p$n")
        fi
        echo "$n $pf $rf $pr $rr $pb $lb" >>"$work/times"
    done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "one small icon ($repeat runs a measurement) and $count Adwaita icons, $(nproc) cores, $rounds rounds"
n=0
for program in "$@"; do
    n=$((n + 1))
    rows=$(awk -v n="$n" '$1 == n' "$work/times")
    col() { echo "$rows" | awk -v c="$1" -v d="$2" '{ print $c / d }' | median; }
    ratio() { echo "$rows" | awk -v a="$1" -v b="$2" '{ print $a / $b }' | median; }
    echo "$program"
    printf '  one icon, fresh:      %6.2f ms   rsvg-convert %6.2f ms   ratio %.2f (goal at most 1.00)\n' \
        "$(col 2 $((repeat * 1000000)))" "$(col 3 $((repeat * 1000000)))" "$(ratio 2 3)"
    printf '  one icon, replacing:  %6.2f ms   rsvg-convert %6.2f ms   ratio %.2f (goal at most 1.00)\n' \
        "$(col 4 $((repeat * 1000000)))" "$(col 5 $((repeat * 1000000)))" "$(ratio 4 5)"
    printf '  %d icons:            %6.0f ms   in-process   %6.0f ms   ratio %.2f (goal at most 1.30)\n' \
        "$count" "$(col 6 1000)" "$(col 7 1000)" "$(ratio 6 7)"
done
