# The manual page, the component description and the Debian package.
add_test(NAME man_page
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/man_page.sh ${CMAKE_SOURCE_DIR}/data/rasterwell-convert.1
            "$<$<TARGET_EXISTS:rasterwell-convert>:$<TARGET_FILE:rasterwell-convert>>")
set_tests_properties(man_page PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")

add_test(NAME metainfo
    COMMAND appstreamcli validate --no-net
            ${CMAKE_SOURCE_DIR}/data/io.github.rasterwell.Rasterwell.metainfo.xml)

add_test(NAME debian_package
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/debian_package.sh ${CMAKE_CPACK_COMMAND}
            ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION}
            $<TARGET_EXISTS:rasterwell-convert>)
# cpack first brings the build up to date (its preinstall step): alone, so that nothing it
# relinks is running in another test at the time.
set_tests_properties(debian_package PROPERTIES TIMEOUT 600 RUN_SERIAL ON)
