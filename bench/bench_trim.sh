#!/bin/sh
# What --trim costs: the same folder of icons converted with and without it, interleaved round by
# round, at the size as drawn and at a width (where the part drawn is measured again before the
# image is drawn). Prints each run's median milliseconds and the ratio. Run from the build folder:
#   ../bench/bench_trim.sh [ROUNDS] [ICONS] [PROGRAM]
set -eu
rounds=${1:-7}
count=${2:-300}
program=${3:-./rasterwell-convert}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/icons"
i=0
find /usr/share/icons/Adwaita/scalable -name '*.svg' | sort | head -n "$count" | while read -r icon; do
    i=$((i + 1))
    cp "$icon" "$work/icons/$i-$(basename "$icon")"
done

now() { date +%s%N; }

# Milliseconds of one run into an empty folder.
timed() { # tag, flags...
    tag=$1
    shift
    rm -rf "$work/out-$tag"
    mkdir "$work/out-$tag"
    start=$(now)
    "$program" -q -j 1 -o "$work/out-$tag" "$@" "$work/icons" >/dev/null
    echo $((($(now) - start) / 1000000)) >>"$work/times-$tag"
}

median() { sort -n "$work/times-$1" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

round=0
while [ "$round" -lt "$rounds" ]; do
    round=$((round + 1))
    timed plain
    timed trim --trim
    timed width --width 64
    timed trim-width --trim --width 64
done

files=$(ls "$work/icons" | wc -l)
plain=$(median plain)
trim=$(median trim)
width=$(median width)
trimWidth=$(median trim-width)
echo "$files icons, one converter, median of $rounds rounds:"
echo "as drawn:  $plain ms without --trim, $trim ms with ($(awk "BEGIN { printf \"%.2f\", $trim / $plain }")x)"
echo "width 64:  $width ms without --trim, $trimWidth ms with ($(awk "BEGIN { printf \"%.2f\", $trimWidth / $width }")x)"
