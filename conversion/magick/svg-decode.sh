#!/bin/sh
# ImageMagick passes a temporary link to the drawing; librsvg looks for the images a drawing
# names by relative paths beside the file it was given, so give it the real one.
resolved=$(readlink -f "$1") || exit 1
output=$2
# The size and background of the run come in the environment (numbers and a colour that the
# program checked), so the drawing is made at its size instead of being resampled after.
set -- -o "$output"
if [ -n "${RASTERWELL_SVG_ZOOM-}" ]; then set -- "$@" -z "$RASTERWELL_SVG_ZOOM"; fi
if [ -n "${RASTERWELL_SVG_WIDTH-}" ]; then set -- "$@" -w "$RASTERWELL_SVG_WIDTH"; fi
if [ -n "${RASTERWELL_SVG_HEIGHT-}" ]; then set -- "$@" -h "$RASTERWELL_SVG_HEIGHT"; fi
if [ -n "${RASTERWELL_SVG_KEEP_ASPECT-}" ]; then set -- "$@" -a; fi
if [ -n "${RASTERWELL_SVG_DPI-}" ]; then
    set -- "$@" -d "$RASTERWELL_SVG_DPI" -p "$RASTERWELL_SVG_DPI"
fi
if [ -n "${RASTERWELL_SVG_BACKGROUND-}" ]; then set -- "$@" -b "$RASTERWELL_SVG_BACKGROUND"; fi
# One element, and the user's CSS (a file of the program's work folder). Joined to their
# option, so that a value starting with a dash stays a value.
if [ -n "${RASTERWELL_SVG_ID-}" ]; then set -- "$@" "--export-id=$RASTERWELL_SVG_ID"; fi
if [ -n "${RASTERWELL_SVG_STYLESHEET-}" ]; then
    set -- "$@" "--stylesheet=$RASTERWELL_SVG_STYLESHEET"
fi
# rsvg-convert is to end with convert, which ends with the program: setpriv (where there is one)
# gives it a parent-death signal of its own. That only helps while convert, the leader of this
# process group, is alive; so the check comes after it, and a convert already gone leaves nobody
# to draw for.
exec @WITH_PARENT@ /bin/sh -c '
read -r _ _ _ parent group _ </proc/$$/stat
if [ "$parent" != "$group" ]; then
    state=
    { read -r _ _ state _ </proc/"$group"/stat; } 2>/dev/null
    case $state in "" | Z | X) exit 1 ;; esac
fi
exec "$@"' sh @RSVG_CONVERT@ "$@" "$resolved"
