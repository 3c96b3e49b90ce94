#!/bin/sh
# A rerun over a tree whose images are all up to date (--existing newer) against the full run
# that made them, and against the same rerun with --existing skip. The tree holds COUNT small
# drawings (hard links of a few Adwaita icons, a hundred to a folder) and is converted into one
# output folder with its folder tree kept. Interleaved in one script (the order of the two
# reruns turns each round); each figure is the median of the rounds'. Give several programs to
# set them side by side, each with its rasterwell-render beside it. Run from the build folder:
#   ../bench/bench_newer.sh [COUNT] [ROUNDS] [PROGRAM...]
set -eu
count=${1:-10000}
rounds=${2:-3}
shift 2 2>/dev/null || shift $#
[ $# -gt 0 ] || set -- ./rasterwell-convert
from=/usr/share/icons/Adwaita/scalable
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A few drawings, each linked into the tree under names of its own.
mkdir -p "$work/few"
find "$from" -name '*.svg' | LC_ALL=C sort | head -n 8 | while read -r drawing; do
    cp "$drawing" "$work/few/"
done
# One folder of a hundred links, copied as links for every further full hundred.
mkdir -p "$work/src/0"
i=0
while [ "$i" -lt 100 ] && [ "$i" -lt "$count" ]; do
    for name in $(ls "$work/few"); do
        [ "$i" -lt 100 ] && [ "$i" -lt "$count" ] || break
        ln "$work/few/$name" "$work/src/0/$i-$name"
        i=$((i + 1))
    done
done
folder=1
while [ $(((folder + 1) * 100)) -le "$count" ]; do
    cp -al "$work/src/0" "$work/src/$folder"
    folder=$((folder + 1))
done
# The rest, short of a hundred.
if [ $((folder * 100)) -lt "$count" ]; then
    mkdir "$work/src/$folder"
    ls "$work/src/0" | head -n $((count - folder * 100)) | while read -r name; do
        ln "$work/src/0/$name" "$work/src/$folder/$name"
    done
fi

# One timed run: milliseconds of wall-clock time and of processor time (the program's and
# its workers'), which a machine busy with other work disturbs less.
timed() { # program, output folder, extra flags...
    program=$1 out=$2
    shift 2
    sync
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$program" -q --keep-tree -o "$out" "$@" "$work/src"
    awk '{ printf "%.0f %.0f", $1 * 1000, ($2 + $3) * 1000 }' "$work/time"
}

n=0
for program in "$@"; do
    n=$((n + 1))
    # Warms the caches, and shows once that a rerun converts nothing.
    mkdir -p "$work/warm$n"
    "$program" -q --keep-tree -o "$work/warm$n" "$work/src"
    "$program" --keep-tree --existing newer -o "$work/warm$n" "$work/src" 2>"$work/said$n"
    echo "  $program, rerun: $(tail -n 1 "$work/said$n")"
    rm -rf "$work/warm$n"
done

r=0
while [ "$r" -lt "$rounds" ]; do
    r=$((r + 1))
    n=0
    for program in "$@"; do
        n=$((n + 1))
        out="$work/out$n"
        rm -rf "$out"
        mkdir "$out"
        f=$(timed "$program" "$out")
        if [ $(((r + n) % 2)) -eq 0 ]; then
            u=$(timed "$program" "$out" --existing newer)
            s=$(timed "$program" "$out" --existing skip)
        else
            s=$(timed "$program" "$out" --existing skip)
            u=$(timed "$program" "$out" --existing newer)
        fi
        echo "$n $f $u $s" >>"$work/times" # each a pair: wall, processor
    done
done

echo "$count drawings in $(((count + 99) / 100)) folders, $rounds rounds, $(nproc) cores"
n=0
for program in "$@"; do
    n=$((n + 1))
    awk -v n="$n" -v name="$program" '
        $1 == n {
            k++
            f[k] = $2; u[k] = $4; s[k] = $6; uf[k] = 100 * $4 / $2; us[k] = 100 * $4 / $6
            fc[k] = $3; uc[k] = $5; sc[k] = $7; ufc[k] = 100 * $5 / $3; usc[k] = 100 * $5 / $7
        }
        function median(a, m,   i, j, t) {
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++)
                if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
        }
        END {
            printf "  %s (medians)\n", name
            printf "    wall clock: full run %.0f ms, rerun newer %.0f ms, rerun skip %.0f ms\n",
                median(f, k), median(u, k), median(s, k)
            printf "      newer rerun: %.1f %% of the full run, %.1f %% of the skip rerun\n",
                median(uf, k), median(us, k)
            printf "    processor:  full run %.0f ms, rerun newer %.0f ms, rerun skip %.0f ms\n",
                median(fc, k), median(uc, k), median(sc, k)
            printf "      newer rerun: %.1f %% of the full run, %.1f %% of the skip rerun\n",
                median(ufc, k), median(usc, k)
        }' "$work/times"
done
