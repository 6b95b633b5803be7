# The canvas tests once more with the canvas's own sources compiled under the address and
# undefined-behaviour sanitizers: its pixel loops write straight into image rows.
set(canvas_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
file(GLOB canvas_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/platform/canvas/*.cpp")
add_executable(platform_canvas_sanitized_tests ${sources} ${canvas_sources})
set_target_properties(platform_canvas_sanitized_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(platform_canvas_sanitized_tests PRIVATE ${ZOK_WARNINGS} ${canvas_sanitize})
target_link_options(platform_canvas_sanitized_tests PRIVATE ${canvas_sanitize})
target_link_libraries(platform_canvas_sanitized_tests PRIVATE platform_rtl Qt6::Gui GTest::gtest
    GTest::gmock zok_test_main)
zok_use_pch(platform_canvas_sanitized_tests TEST)
gtest_discover_tests(platform_canvas_sanitized_tests
    TEST_PREFIX "sanitized."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS plan TIMEOUT 600)
