# The texts, dimensions, room labels, scale rulers and notes once more compiled with the
# address and undefined-behaviour sanitizers: texts lay out and draw characters from stored
# sizes, zooms and positions of any value, dimensions sort chains of any length, rulers derive
# sections from stored lengths, notes size their list from a stored count. Test names get the prefix "sanitized." so that both runs stay
# apart in ctest.
option(ZOK_PLAN_ANNOTATIONS_SANITIZE "Build the plan annotation tests with ASan and UBSan" ON)
if(NOT ZOK_PLAN_ANNOTATIONS_SANITIZE)
    return()
endif()

find_package(ZLIB REQUIRED)
set(plan_annotations_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fsanitize=float-cast-overflow -fno-omit-frame-pointer)
add_executable(plan_annotations_sanitized_tests
    "${CMAKE_CURRENT_LIST_DIR}/../files/PlanFileFixture.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/TextObjectTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/DimensionTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/DimensionRoomTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ScaleRulerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/NoteObjectTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/AnnotationRecordsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/TextAdvanceTest.cpp")
set_target_properties(plan_annotations_sanitized_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(plan_annotations_sanitized_tests PRIVATE ${ZOK_WARNINGS}
    ${plan_annotations_sanitize})
target_link_options(plan_annotations_sanitized_tests PRIVATE ${plan_annotations_sanitize})
zok_use_pch(plan_annotations_sanitized_tests TEST)
target_link_libraries(plan_annotations_sanitized_tests PRIVATE plan_core_asan plan_shapes_asan
    plan_document_asan plan_files_asan platform_canvas platform_dialogs platform_rtl Qt6::Gui
    ZLIB::ZLIB GTest::gtest GTest::gmock zok_test_main)
gtest_discover_tests(plan_annotations_sanitized_tests
    TEST_PREFIX "sanitized."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS plan TIMEOUT 600)
