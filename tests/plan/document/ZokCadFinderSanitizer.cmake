# The wall and closed-area finders once more, compiled with the address and
# undefined-behaviour sanitizers: they walk lines in steps, cut them at crossings and trace
# outlines over far, huge and NaN coordinates, where counts and casts must stay defined and
# every loop must end.
# Test names get the prefix "sanitized." so that both runs stay apart in ctest.
option(ZOK_PLAN_FINDER_SANITIZE "Build the recognition tools' tests with ASan and UBSan" ON)
if(NOT ZOK_PLAN_FINDER_SANITIZE)
    return()
endif()

find_package(ZLIB REQUIRED)
set(plan_finder_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fsanitize=float-cast-overflow -fno-omit-frame-pointer)
add_executable(plan_finder_sanitized_tests
    "${CMAKE_CURRENT_LIST_DIR}/../files/PlanFileFixture.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadFinderTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadFinderCacheTest.cpp")
set_target_properties(plan_finder_sanitized_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(plan_finder_sanitized_tests PRIVATE ${ZOK_WARNINGS} ${plan_finder_sanitize})
target_link_options(plan_finder_sanitized_tests PRIVATE ${plan_finder_sanitize})
zok_use_pch(plan_finder_sanitized_tests TEST)
target_link_libraries(plan_finder_sanitized_tests PRIVATE plan_core_asan plan_shapes_asan
    plan_document_asan plan_files_asan platform_canvas platform_dialogs platform_rtl Qt6::Gui
    ZLIB::ZLIB GTest::gtest GTest::gmock zok_test_main)
gtest_discover_tests(plan_finder_sanitized_tests
    TEST_PREFIX "sanitized."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS plan TIMEOUT 600)
