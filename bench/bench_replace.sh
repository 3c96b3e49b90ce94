#!/bin/sh
# A run into a folder that holds its old images against the same run into an empty folder,
# over the same drawings (Adwaita's icons, or openclipart-svg's clip art), interleaved in one
# script (the order turns each round, and the ratio is the median of the rounds' ratios).
# Give several programs to set them side by side, each with its rasterwell-render beside it.
# Run from the build folder:
#   ../bench/bench_replace.sh [icons|clipart] [COUNT] [ROUNDS] [PROGRAM...]
set -eu
kind=${1:-icons}
count=${2:-300}
rounds=${3:-7}
shift 3 2>/dev/null || shift $#
[ $# -gt 0 ] || set -- ./rasterwell-convert
case $kind in
icons) from=/usr/share/icons/Adwaita/scalable what="Adwaita scalable icons" ;;
clipart) from=/usr/share/openclipart/svg what="openclipart drawings" ;;
*) echo "usage: $0 [icons|clipart] [COUNT] [ROUNDS] [PROGRAM...]" >&2 && exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src"
i=0
find "$from" -name '*.svg' | LC_ALL=C sort | head -n "$count" | while read -r drawing; do
    i=$((i + 1))
    cp "$drawing" "$work/src/$i-$(basename "$drawing")"
done

now() { date +%s%N; }

# One timed run in nanoseconds: fresh into an empty folder, or replace over the last run's.
timed() { # program index, fresh|replace
    out="$work/out$1"
    if [ "$2" = fresh ]; then
        rm -rf "$out"
        mkdir "$out"
    fi
    sync
    t0=$(now)
    "$3" -q -o "$out" "$work/src"
    t1=$(now)
    echo $((t1 - t0))
}

n=0
for program in "$@"; do
    n=$((n + 1))
    mkdir -p "$work/out$n"
    "$program" -q -o "$work/out$n" "$work/src" # warm the caches; leaves images to replace
done

r=0
while [ "$r" -lt "$rounds" ]; do
    r=$((r + 1))
    n=0
    for program in "$@"; do
        n=$((n + 1))
        if [ $(((r + n) % 2)) -eq 0 ]; then
            f=$(timed "$n" fresh "$program")
            p=$(timed "$n" replace "$program")
        else
            p=$(timed "$n" replace "$program")
            f=$(timed "$n" fresh "$program")
        fi
        echo "$n $f $p" >>"$work/times"
    done
done

echo "$count $what, $rounds rounds, $(nproc) cores"
n=0
for program in "$@"; do
    n=$((n + 1))
    awk -v n="$n" -v name="$program" '
        $1 == n { f[++k] = $2; p[k] = $3; q[k] = $3 / $2 }
        function median(a, m,   i, j, t) {
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++)
                if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
        }
        END {
            printf "  %s\n    fresh %.0f ms, replace %.0f ms (medians); replace/fresh %.2fx\n",
                name, median(f, k) / 1e6, median(p, k) / 1e6, median(q, k)
        }' "$work/times"
done
