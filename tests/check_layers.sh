#!/bin/sh
# The layer check, run on a copy of the tree: the tree as it is passes; each way a folder can
# reach a layer above it or across fails, naming the file.
#   check_layers.sh <check-layers script> <source tree>
set -u
script=$1
tree=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh() {
    rm -rf "$work/t"
    mkdir -p "$work/t/scripts"
    cp "$script" "$work/t/scripts/check-layers"
    for folder in platform render base joblist conversion app cli; do
        cp -r "$tree/$folder" "$work/t/"
    done
}

failures=0
fresh
if ! sh "$work/t/scripts/check-layers" >/dev/null 2>"$work/err"; then
    echo "FAIL: the tree as it is: $(cat "$work/err")"
    failures=$((failures + 1))
fi

# what|file it goes into|text appended to it
while IFS='|' read -r what file text; do
    fresh
    printf '%b\n' "$text" >>"$work/t/$file"
    if sh "$work/t/scripts/check-layers" >/dev/null 2>"$work/err"; then
        echo "FAIL: $what passed"
        failures=$((failures + 1))
    elif ! grep -qF "$file" "$work/err"; then
        echo "FAIL: $what not named: $(cat "$work/err")"
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
done <<'CASES'
an include that climbs out|joblist/JobList.cpp|#include "../app/MainWindow.h"
a deeper climb from a subfolder|platform/qt/DesktopShell.cpp|#include "../../base/Settings.h"
spaces in the directive|joblist/JobList.cpp|#  include "conversion/ConversionRun.h"
spaces before the hash|base/Busy.h|  #include "joblist/JobList.h"
a .hpp header|base/Extra.hpp|#include "app/MainWindow.h"
a .hh header with angle brackets|base/Extra.hh|# include <joblist/JobList.h>
a header across, included only above|conversion/ProgressDisplay.h|#include "joblist/JobList.h"
the worker reaching for Qt code|render/OutputFile.h|#include "platform/FileSystem.h"
the worker climbing out of the shared result|render/OutputFile.h|#include "platform/plain/../Result.h"
a link upward over two lines|joblist/CMakeLists.txt|target_link_libraries(rasterwell_joblist PRIVATE\\n    rasterwell_base rasterwell_conversion)
a link across|conversion/CMakeLists.txt|target_link_libraries(rasterwell_conversion PUBLIC rasterwell_joblist_widgets)
a link from the worker|render/CMakeLists.txt|target_link_libraries(rasterwell-render PRIVATE rasterwell_platform)
CASES

[ $failures -eq 0 ]
