# The plan view's painting once more, compiled with the address and undefined-behaviour
# sanitizers: the paint cycle resizes its buffers under open painters, sorts shapes by layer
# into reused slots, draws far shapes at extreme zooms, hit-tests them and spans the
# multi-selection frame over them.
# Test names get the prefix "sanitized." so that both runs stay apart in ctest.
option(ZOK_PLAN_SHAPES_SANITIZE "Build the plan shape tests with ASan and UBSan" ON)
if(NOT ZOK_PLAN_SHAPES_SANITIZE)
    return()
endif()

find_package(ZLIB REQUIRED)
set(plan_view_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fsanitize=float-cast-overflow -fno-omit-frame-pointer)
add_executable(plan_view_sanitized_tests
    "${CMAKE_CURRENT_LIST_DIR}/../files/PlanFileFixture.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadPaintTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadHitTestTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokDynamicGroupTest.cpp")
set_target_properties(plan_view_sanitized_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(plan_view_sanitized_tests PRIVATE ${ZOK_WARNINGS} ${plan_view_sanitize})
target_link_options(plan_view_sanitized_tests PRIVATE ${plan_view_sanitize})
zok_use_pch(plan_view_sanitized_tests TEST)
target_link_libraries(plan_view_sanitized_tests PRIVATE plan_core_asan plan_shapes_asan
    plan_document_asan plan_files_asan platform_canvas platform_dialogs platform_rtl Qt6::Gui
    ZLIB::ZLIB GTest::gtest GTest::gmock zok_test_main)
gtest_discover_tests(plan_view_sanitized_tests
    TEST_PREFIX "sanitized."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS plan TIMEOUT 600)
# The view window's keys and drags offscreen: previews, working copies and the shape being
# drawn rebuilt per key and per drag event. The view's sources are compiled in with the
# sanitizers, so that they use the sanitized control.
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
target_sources(plan_view_sanitized_tests PRIVATE
    "${CMAKE_SOURCE_DIR}/plan/view/PlanViewWidget.cpp"
    "${CMAKE_SOURCE_DIR}/plan/view/PlanViewMouse.cpp"
    "${CMAKE_SOURCE_DIR}/plan/view/PlanViewPopups.cpp"
    "${CMAKE_SOURCE_DIR}/plan/view/PlanViewKeys.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../view/PlanViewKeysTest.cpp")
target_link_libraries(plan_view_sanitized_tests PRIVATE Qt6::Widgets Qt6::Test)
# Plain shapes beside the back buffer left out of the paint: their marks, the canvas state
# handed on through a canvas without an image, and the pixels compared over seeded plans.
target_sources(plan_view_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadUndoCostPaintTest.cpp")
