#!/bin/sh
# AVIF against WebP and PNG through the command line: the time of a run over the drawings and
# the bytes it wrote, lossless and at quality 75 (each figure the median of the rounds; the
# order of the variants turns each round). The drawings are the samples unless given.
# Run from the build folder:
#   ../bench/bench_avif.sh [ROUNDS] [WIDTH] [DRAWING...]
# WIDTH: draw each at this width (0: as drawn). VARIANTS="png avif" picks some of png, webp,
# webp75, avif and avif75.
set -eu
rounds=${1:-3}
width=${2:-0}
shift 2 2>/dev/null || shift $#
here=$(cd "$(dirname "$0")" && pwd)
[ $# -gt 0 ] || set -- "$here"/../data/Samples/*.svg
program=${PROGRAM:-./rasterwell-convert}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
for drawing in "$@"; do
    cp "$drawing" "$work/in/"
done

variants=${VARIANTS:-png webp webp75 avif avif75}
flags() { # variant
    case $1 in
    png) echo "" ;;
    webp) echo "--format webp" ;;
    webp75) echo "--format webp --quality 75" ;;
    avif) echo "--format avif" ;;
    avif75) echo "--format avif --quality 75" ;;
    esac
}
size=""
[ "$width" = 0 ] || size="--width $width"

r=0
while [ "$r" -lt "$rounds" ]; do
    r=$((r + 1))
    order=$variants
    [ $((r % 2)) -eq 0 ] || order=$(echo "$variants" | tr ' ' '\n' | tac | tr '\n' ' ')
    for variant in $order; do
        out="$work/out-$variant"
        rm -rf "$out"
        mkdir "$out"
        t0=$(date +%s%N)
        # shellcheck disable=SC2046,SC2086
        "$program" -q -o "$out" $(flags "$variant") $size "$work/in" || true
        t1=$(date +%s%N)
        bytes=$(du -cb "$out"/* | tail -n 1 | cut -f 1)
        echo "$variant $((t1 - t0)) $bytes" >>"$work/times"
    done
done

echo "$# drawings$([ "$width" = 0 ] || echo " at $width px wide"), $rounds rounds, $(nproc) cores"
awk -v variants="$variants" '
    { t[$1, ++k[$1]] = $2; b[$1] = $3 }
    function median(variant,   a, i, j, x, c) {
        c = k[variant]
        for (i = 1; i <= c; i++) a[i] = t[variant, i]
        for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++)
            if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
        return c % 2 ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2
    }
    END {
        count = split(variants, order, " ")
        for (o = 1; o <= count; o++) {
            v = order[o]
            printf "  %-7s %8.0f ms %10d bytes  %.2fx png'"'"'s time  %.2fx png'"'"'s bytes\n",
                v, median(v) / 1e6, b[v], median(v) / median("png"), b[v] / b["png"]
        }
    }' "$work/times"
