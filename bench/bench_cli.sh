#!/bin/sh
# rasterwell-convert against rsvg-convert over the same icons, side by side in one script:
# a shell loop of rsvg-convert, GNU parallel running rsvg-convert on every core, and the
# command line with its default settings. Run from the build folder:
#   ../bench/bench_cli.sh [ICONS] [PROGRAM]
set -eu
count=${1:-300}
convert=$(realpath "${2:-./rasterwell-convert}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find /usr/share/icons/Adwaita/scalable -name '*.svg' | sort | head -n "$count" >"$work/list"
mkdir -p "$work/src" "$work/loop" "$work/parallel" "$work/ours"
i=0
while read -r icon; do
    i=$((i + 1))
    cp "$icon" "$work/src/$i-$(basename "$icon")"
done <"$work/list"

now() { date +%s%N; }
ms() { echo $((($2 - $1) / 1000000)); }

t0=$(now)
for f in "$work"/src/*.svg; do
    rsvg-convert -o "$work/loop/$(basename "$f" .svg).png" "$f"
done
t1=$(now)
ls "$work"/src/*.svg | parallel -q rsvg-convert -o "$work/parallel/{/.}.png" {}
t2=$(now)
"$convert" -q -o "$work/ours" "$work/src"
t3=$(now)

loop=$(ms "$t0" "$t1")
par=$(ms "$t1" "$t2")
ours=$(ms "$t2" "$t3")
echo "$count Adwaita scalable icons, $(nproc) cores"
echo "  rsvg-convert loop:           $loop ms"
echo "  parallel rsvg-convert:       $par ms"
echo "  rasterwell-convert:          $ours ms"
awk -v l="$loop" -v p="$par" -v o="$ours" 'BEGIN {
    printf "  rasterwell-convert is %.1f times faster than the loop, %.1f times faster than parallel\n", l / o, p / o }'
echo "  PNG files: loop $(ls "$work/loop" | wc -l), parallel $(ls "$work/parallel" | wc -l), ours $(ls "$work/ours" | wc -l)"
