# The converter: the child process it runs in and the whole path through ImageMagick.
rasterwell_test(test_child_process)
rasterwell_test(test_converter)
target_link_libraries(test_converter PRIVATE rasterwell_conversion)
