# A Debian package of everything `cmake --install` installs, made in the build folder with
#   cpack -G DEB
# It installs under /usr, whatever prefix the build was configured with.

set(CPACK_PACKAGE_NAME rasterwell)
set(CPACK_PACKAGE_VENDOR Quenvail)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quenvail <${RASTERWELL_SUPPORT_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Convert SVG drawings into PNG images in batches")
# Debian shows the description as written: lines kept under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
Rasterwell collects SVG drawings in a job list (file dialog, whole folder
trees filtered by extension, drag and drop) and converts them to PNG images,
several at once: drawings are drawn by librsvg exactly as rsvg-convert draws
them, other images go through ImageMagick. Sizes, file names, backgrounds
and presets can be chosen.

rasterwell-convert does the same from the command line, for scripts and for
sharing a batch among several machines.]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installed programs carry no debugging information; the build keeps it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(RASTERWELL_HOME_PAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${RASTERWELL_HOME_PAGE})
endif()

# Libraries the programs link (Qt 6, librsvg, cairo, libwebp, libavif, libjpeg) are found by
# dpkg-shlibdeps with the versions they need; without it they are named here. The rest are programs and fonts
# started or read at run time, which no linker sees.
set(rasterwell_runtime_depends imagemagick librsvg2-bin fonts-liberation)
find_program(RASTERWELL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RASTERWELL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    list(PREPEND rasterwell_runtime_depends
        libqt6widgets6 libqt6gui6 libqt6core6 librsvg2-2 libcairo2
        libdeflate0 libimagequant0 zlib1g libwebp7 libavif15 libjpeg62-turbo)
endif()
list(JOIN rasterwell_runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# More image formats for the ImageMagick route.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libmagickcore-6.q16-6-extra)

include(CPack)
