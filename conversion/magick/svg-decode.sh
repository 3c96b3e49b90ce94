#!/bin/sh
# ImageMagick passes a temporary link to the drawing; librsvg looks for the images a drawing
# names by relative paths beside the file it was given, so give it the real one.
resolved=$(readlink -f "$1") || exit 1
exec @RSVG_CONVERT@ -o "$2" "$resolved"
