#!/bin/sh
# Each compression and format through the command line against balanced PNG, on clip art
# (openclipart-svg) and on large drawings (clip art at 2000 px), interleaved in one script:
# the order turns each round and each ratio is the median of the rounds' ratios. Bytes are
# set against cairo's writer (an rsvg-convert loop over the same drawings, made once), and
# the peak memory is the largest process of the run (the command line or a worker). Give
# several programs to set them side by side, each with its rasterwell-render beside it.
# Run from the build folder:
#   ../bench/bench_formats.sh [COUNT] [ROUNDS] [PROGRAM...]
# VARIANTS="balanced fast" picks some of balanced, fast, smallest and webp.
set -eu
count=${1:-300}
rounds=${2:-3}
shift 2 2>/dev/null || shift $#
[ $# -gt 0 ] || set -- ./rasterwell-convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/clipart" "$work/large"
i=0
find /usr/share/openclipart/svg -name '*.svg' | LC_ALL=C sort | head -n "$count" | while read -r drawing; do
    i=$((i + 1))
    cp "$drawing" "$work/clipart/$i.svg"
    [ "$i" -gt 20 ] || cp "$drawing" "$work/large/$i.svg"
done

# What cairo writes for the same drawings (the failures of either are left out of both).
cairo_bytes() { # corpus, rsvg-convert's arguments
    corpus=$1
    shift
    mkdir -p "$work/cairo-$corpus"
    for f in "$work/$corpus"/*.svg; do
        rsvg-convert "$@" -o "$work/cairo-$corpus/$(basename "$f" .svg).png" "$f" 2>/dev/null ||
            rm -f "$work/cairo-$corpus/$(basename "$f" .svg).png"
    done
}
cairo_bytes clipart
cairo_bytes large -w 2000

variants=${VARIANTS:-balanced fast smallest webp}
flags() { # variant
    case $1 in
    balanced | fast | smallest) echo "--compression $1" ;;
    webp) echo "--format webp" ;;
    esac
}

# One timed run: nanoseconds, bytes written where cairo wrote too, and peak kilobytes.
timed() { # program index, corpus, variant, program
    out="$work/out-$1-$2-$3"
    rm -rf "$out"
    mkdir "$out"
    size=""
    [ "$2" = clipart ] || size="--width 2000"
    t0=$(date +%s%N)
    # shellcheck disable=SC2046
    /usr/bin/time -f %M -o "$work/peak" "$4" -q -o "$out" $(flags "$3") $size "$work/$2" || true
    t1=$(date +%s%N)
    bytes=0
    for png in "$work/cairo-$2"/*.png; do
        name=$(basename "$png" .png)
        for made in "$out/$name.png" "$out/$name.webp"; do
            [ ! -f "$made" ] || bytes=$((bytes + $(stat -c %s "$made")))
        done
    done
    echo "$((t1 - t0)) $bytes $(cat "$work/peak")"
}

r=0
while [ "$r" -lt "$rounds" ]; do
    r=$((r + 1))
    for corpus in clipart large; do
        n=0
        for program in "$@"; do
            n=$((n + 1))
            order=$variants
            [ $(((r + n) % 2)) -eq 0 ] || order=$(echo "$variants" | tr ' ' '\n' | tac | tr '\n' ' ')
            for variant in $order; do
                echo "$n $corpus $variant $(timed "$n" "$corpus" "$variant" "$program")" >>"$work/times"
            done
        done
    done
done

for corpus in clipart large; do
    cairo=$(du -cb "$work/cairo-$corpus"/*.png | tail -n 1 | cut -f 1)
    if [ "$corpus" = clipart ]; then
        echo "$count openclipart drawings, $rounds rounds, $(nproc) cores; cairo wrote $cairo bytes"
    else
        echo "20 of them at 2000 px wide; cairo wrote $cairo bytes"
    fi
    n=0
    for program in "$@"; do
        n=$((n + 1))
        echo "  $program"
        awk -v n="$n" -v corpus="$corpus" -v cairo="$cairo" -v variants="$variants" '
            $1 == n && $2 == corpus { t[$3, ++k[$3]] = $4; b[$3] = $5; m[$3] = $6 }
            function median(v, variant,   a, i, j, x, c) {
                c = k[variant]
                for (i = 1; i <= c; i++) a[i] = v == "ratio" ? t[variant, i] / t["balanced", i] : t[variant, i]
                for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++)
                    if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
                return c % 2 ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2
            }
            END {
                count = split(variants, order, " ")
                for (o = 1; o <= count; o++) {
                    v = order[o]
                    printf "    %-9s %7.0f ms  %.2fx balanced'"'"'s time  %.2fx cairo'"'"'s bytes  peak %.0f MB\n",
                        v, median("time", v) / 1e6, median("ratio", v), b[v] / cairo, m[v] / 1024
                }
            }' "$work/times"
    done
done
