# The conversion options: their rules, the run with them through both routes, their dialog.
rasterwell_test(test_conversion_options rasterwell_conversion)
rasterwell_test(test_options_run rasterwell_test_window)
rasterwell_test(test_options_dialog rasterwell_test_window)

# The dialog on small screens at large scales, each on an X server of that size: every control
# can be seen, and OK and Cancel are in view.
add_executable(test_options_dialog_screens test_options_dialog_screens.cpp)
target_link_libraries(test_options_dialog_screens PRIVATE rasterwell_test_window)
foreach(screen_scale 1366x768@1 1366x768@1.5 1600x1000@2)
    string(REPLACE "@" ";" screen_scale ${screen_scale})
    list(GET screen_scale 0 screen)
    list(GET screen_scale 1 scale)
    add_test(NAME test_options_dialog_screens_${screen}_at_${scale}
        COMMAND xvfb-run -a -n ${RASTERWELL_NEXT_DISPLAY} -s "-screen 0 ${screen}x24"
                $<TARGET_FILE:test_options_dialog_screens>)
    set_tests_properties(test_options_dialog_screens_${screen}_at_${scale} PROPERTIES ENVIRONMENT
        "${TEST_ENVIRONMENT};QT_QPA_PLATFORM=xcb;QT_SCALE_FACTOR=${scale};RASTERWELL_SCREEN=${screen}")
    math(EXPR RASTERWELL_NEXT_DISPLAY "${RASTERWELL_NEXT_DISPLAY} + 10")
endforeach()
