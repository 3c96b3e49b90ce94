# The conversion options: their rules, the run with them through both routes, their dialog.
rasterwell_test(test_conversion_options rasterwell_conversion)
rasterwell_test(test_options_run rasterwell_test_window)
rasterwell_test(test_options_dialog rasterwell_test_window)
