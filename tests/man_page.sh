#!/bin/sh
# The manual page formats without a warning, and documents every option the converter's
# own help lists (when the converter is built).
set -eu
page=$1
converter=${2:-}
warnings=$(groff -man -ww -z "$page" 2>&1; MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings" >&2; exit 1; }
grep -q '^\.SH EXIT STATUS' "$page" || { echo "no EXIT STATUS section" >&2; exit 1; }

[ -n "$converter" ] || exit 0
help=$("$converter" --help)
options=$(printf '%s\n' "$help" | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u)
[ -n "$options" ] || { echo "no options found in --help" >&2; exit 1; }
documented=$(sed 's/\\-/-/g' "$page")
status=0
for option in $options; do
    printf '%s\n' "$documented" | grep -q -- "$option\\b" ||
        { echo "$option is not in the manual page" >&2; status=1; }
done
exit $status
