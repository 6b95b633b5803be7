# The shapes' drawing (outline, fill, region, marks, arrows and hatches) once more, compiled
# with the address and undefined-behaviour sanitizers: the drawing walks hatch lines over
# bounds, clips far, huge and non-finite outlines to the canvas and converts them to pixels.
# Test names get the prefix "sanitized." so that both runs stay apart in ctest.
option(ZOK_SHAPE_DRAW_SANITIZE "Build the shape drawing tests with ASan and UBSan" ON)
if(NOT ZOK_SHAPE_DRAW_SANITIZE)
    return()
endif()

find_package(ZLIB REQUIRED)
set(shape_draw_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fsanitize=float-cast-overflow -fno-omit-frame-pointer)
add_executable(shape_draw_sanitized_tests
    "${CMAKE_CURRENT_LIST_DIR}/BaseShapeDrawTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BaseShapeMarksTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BaseShapeHatchDrawTest.cpp")
set_target_properties(shape_draw_sanitized_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(shape_draw_sanitized_tests PRIVATE ${ZOK_WARNINGS} ${shape_draw_sanitize})
target_link_options(shape_draw_sanitized_tests PRIVATE ${shape_draw_sanitize})
zok_use_pch(shape_draw_sanitized_tests TEST)
target_link_libraries(shape_draw_sanitized_tests PRIVATE plan_core_asan plan_shapes_asan
    plan_document_asan plan_files_asan platform_canvas platform_dialogs platform_rtl Qt6::Gui
    ZLIB::ZLIB GTest::gtest GTest::gmock zok_test_main)
gtest_discover_tests(shape_draw_sanitized_tests
    TEST_PREFIX "sanitized."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS plan TIMEOUT 900)
