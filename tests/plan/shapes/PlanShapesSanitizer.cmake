# The regular polygon and the basic shapes, the moves and turns of the plan control with
# their undo steps, and the error dump, once more compiled with the address and
# undefined-behaviour sanitizers: the polygon builds its vertices from stored counts and
# radii of any size, the basic shapes derive curves, smoothed outlines and clouds from points
# of any value, wall sets cut and join their outlines from stored openings and thicknesses,
# doors and windows are fitted to walls of any size and drawn from stored widths,
# tubes build their outlines from widths and points of any value from a file,
# stairs walk their steps and dashes by treads and lengths of any value,
# fill objects read their paths and shapes from counts of any size,
# chair and table blocks step their rows by sizes and outlines of any value,
# fences step their crosses by spacings of any value,
# plan grids step their raster lines by spacings and centres of any value,
# and the dump writes files and a plan copy while a drawing has just failed.
# The control's transformation, mode switch, scaling and error dump tests run here with the
# shapes'.
# Test names get the prefix "sanitized." so that both runs stay apart in ctest.
option(ZOK_PLAN_SHAPES_SANITIZE "Build the plan shape tests with ASan and UBSan" ON)
if(NOT ZOK_PLAN_SHAPES_SANITIZE)
    return()
endif()

find_package(ZLIB REQUIRED)
set(plan_shapes_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fsanitize=float-cast-overflow -fno-omit-frame-pointer)
add_executable(plan_shapes_sanitized_tests
    "${CMAKE_CURRENT_LIST_DIR}/../files/PlanFileFixture.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PolyAngleTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BasicShapesGeometryTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BasicShapesDegenerateTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/BasicShapesRecordsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../document/ZokCadTransformTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../document/ZokLogFileTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WallTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/DoorWindowTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WallDrawTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WallPaintIndexTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WallPaintCullTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WallInputTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WallRecordsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/WallChainTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/TubularTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ArrowTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/EscapeRouteTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/DirectionArrowTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/StairTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/StairGeometryTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/StairDrawTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/HatchTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ChairsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/TableObjectTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/FenceTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PatternGridTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../document/ZokCadOperationModeTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../document/ZokCadScaleCommandsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../document/ZokCadSelectionTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../document/ZokCadUndoReplayTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../document/ZokCadUndoSessionTest.cpp")
set_target_properties(plan_shapes_sanitized_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(plan_shapes_sanitized_tests PRIVATE ${ZOK_WARNINGS} ${plan_shapes_sanitize})
target_link_options(plan_shapes_sanitized_tests PRIVATE ${plan_shapes_sanitize})
zok_use_pch(plan_shapes_sanitized_tests TEST)
target_link_libraries(plan_shapes_sanitized_tests PRIVATE plan_core_asan plan_shapes_asan
    plan_document_asan plan_files_asan platform_canvas platform_dialogs platform_rtl Qt6::Gui
    ZLIB::ZLIB GTest::gtest GTest::gmock zok_test_main)
gtest_discover_tests(plan_shapes_sanitized_tests
    TEST_PREFIX "sanitized."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS plan TIMEOUT 600)
# Doors placed with the mouse on the face of the wall it is on.
target_sources(plan_shapes_sanitized_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/DoorSideTest.cpp")
# Wall sets' kept outlines and overlaps against plans drawn with nothing kept.
target_sources(plan_shapes_sanitized_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/WallPaintKeptTest.cpp")
