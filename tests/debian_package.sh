#!/bin/sh
# Builds the Debian package from the build folder into a folder of its own and checks it:
# its control fields, that it holds exactly what `cmake --install` installs, under /usr,
# and that the menu entry inside starts the program at its packaged path.
set -eu
cpack=$1
build=$2
source=$3
version=$4
has_cli=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

"$cpack" -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/out/rasterwell_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out" >&2; fail "no $deb"; }

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = rasterwell ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "Section: $(dpkg-deb -f "$deb" Section)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description"
# Names only, one per line: "libqt6core6 (>= 6.4), libc6" gives libqt6core6 and libc6.
dpkg-deb -f "$deb" Depends | sed 's/[,|]/\n/g' | sed 's/(.*)//; s/[[:space:]]//g' >"$work/depends"
for package in libqt6widgets6 libqt6gui6 libqt6core6 librsvg2-2 libcairo2 libwebp7 libjpeg62-turbo \
               imagemagick librsvg2-bin fonts-liberation; do
    grep -qx "$package" "$work/depends" ||
        fail "Depends lacks $package: $(dpkg-deb -f "$deb" Depends)"
done

# The files: what an install into /usr holds, no more and no less.
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$work/packaged"
DESTDIR="$work/ref" cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/ref" && find . ! -type d) | sort >"$work/installed"
diff "$work/installed" "$work/packaged" >&2 || fail "the package differs from an install into /usr"
expect() { grep -qxF "./usr/$1" "$work/packaged" || fail "missing ./usr/$1"; }
expect bin/rasterwell
expect libexec/rasterwell/rasterwell-render
expect share/applications/rasterwell.desktop
expect share/metainfo/io.github.rasterwell.Rasterwell.metainfo.xml
expect share/man/man1/rasterwell-convert.1.gz
expect share/icons/hicolor/scalable/apps/rasterwell.svg
for sample in "$source"/data/Samples/*.svg; do
    expect "share/rasterwell/Samples/$(basename "$sample")"
done
[ "$has_cli" = 0 ] || expect bin/rasterwell-convert

# Inside, as installed: the menu entry names the program where the package puts it, and
# the component description agrees with the menu entry it names.
dpkg-deb -x "$deb" "$work/root"
grep -qx 'Exec="/usr/bin/rasterwell" %F' "$work/root/usr/share/applications/rasterwell.desktop" ||
    fail "menu entry: $(grep Exec= "$work/root/usr/share/applications/rasterwell.desktop")"
[ -x "$work/root/usr/bin/rasterwell" ] || fail "bin/rasterwell is not executable"
[ -x "$work/root/usr/libexec/rasterwell/rasterwell-render" ] || fail "rasterwell-render is not executable"
appstreamcli validate-tree --no-net "$work/root" >&2 || fail "the installed tree does not validate"
