# The plan view window, driven offscreen with Qt Test's event helpers.
find_package(Qt6 REQUIRED COMPONENTS Test)
zok_add_test(plan_view_tests
    LABELS plan
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/../files/PlanFileFixture.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PlanViewWidgetOffscreen.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PlanViewOperationModeTest.cpp"
    DEPENDS plan_view Qt6::Test)
# The mouse in the view: selecting, dragging, reference lines, panning and pop-up menus.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewMouseTest.cpp")
# The quick menus and editing aids under the mouse.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewMouseAidsTest.cpp")
# Stencil symbols placed with the mouse.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewMouseStencilTest.cpp")
# The pipette's pointer and the request to open an external reference.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewMouseToolsTest.cpp")
# Keys and drags in the view: virtual keys, shortcuts, quick menus, multi-copy, stencil drops.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewKeysTest.cpp")
# Measuring, the scale by a known distance, the radial multi-copy and typed input in the view.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewMeasureTest.cpp")
# The wall tools under the mouse: chains, rooms, orthogonal walls, the wall-face start,
# corners, splits, point insertion, cuts, doors and windows.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewWallMouseTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PlanViewWallMouseDrawTest.cpp")
# The same wall-tool tests once more with the view compiled in and everything built with the
# address and undefined-behaviour sanitizers: every move copies, splits and frees walls of
# working copies, and the chain being drawn adds and drops walls under the mouse.
if(ZOK_PLAN_SHAPES_SANITIZE AND TARGET plan_document_asan)
    find_package(ZLIB REQUIRED)
    set(plan_wall_mouse_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fsanitize=float-cast-overflow -fno-omit-frame-pointer)
    file(GLOB plan_view_widget_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/plan/view/*.cpp")
    add_executable(plan_view_wall_mouse_sanitized_tests
        ${plan_view_widget_sources}
        "${CMAKE_CURRENT_LIST_DIR}/../files/PlanFileFixture.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PlanViewWallMouseTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PlanViewWallMouseDrawTest.cpp")
    set_target_properties(plan_view_wall_mouse_sanitized_tests PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_compile_options(plan_view_wall_mouse_sanitized_tests PRIVATE ${ZOK_WARNINGS}
        ${plan_wall_mouse_sanitize})
    target_link_options(plan_view_wall_mouse_sanitized_tests PRIVATE ${plan_wall_mouse_sanitize})
    zok_use_pch(plan_view_wall_mouse_sanitized_tests TEST)
    target_link_libraries(plan_view_wall_mouse_sanitized_tests PRIVATE plan_core_asan
        plan_shapes_asan plan_document_asan plan_files_asan platform_canvas platform_dialogs
        platform_rtl Qt6::Widgets Qt6::Gui Qt6::Test ZLIB::ZLIB GTest::gtest GTest::gmock
        zok_test_main)
    gtest_discover_tests(plan_view_wall_mouse_sanitized_tests
        TEST_PREFIX "sanitized."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS plan TIMEOUT 600)
endif()
# The previews of shapes being drawn under the mouse.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewCreatePreviewTest.cpp")
# Every kind of shape drawn with its tool's presses.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewCreatePressTest.cpp")
# The same previews reached with real clicks.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewCreatePreviewPressTest.cpp")
# The one-click and wall tools' presses.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewCreateToolsTest.cpp")
# The measuring, multi-copy and typed-input tests in the sanitized view program as well.
if(TARGET plan_view_wall_mouse_sanitized_tests)
    target_sources(plan_view_wall_mouse_sanitized_tests PRIVATE
        "${CMAKE_CURRENT_LIST_DIR}/PlanViewMeasureTest.cpp")
endif()
# Mouse moves that restore and show only what their feedback changed, against whole copies.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewMoveDamageTest.cpp")
if(TARGET plan_view_wall_mouse_sanitized_tests)
    target_sources(plan_view_wall_mouse_sanitized_tests PRIVATE
        "${CMAKE_CURRENT_LIST_DIR}/PlanViewMoveDamageTest.cpp")
endif()
# The drawing tools' presses and previews in the sanitized view program as well: shapes being
# drawn are made, finished, replaced and freed under the mouse.
if(TARGET plan_view_wall_mouse_sanitized_tests)
    target_sources(plan_view_wall_mouse_sanitized_tests PRIVATE
        "${CMAKE_CURRENT_LIST_DIR}/PlanViewCreatePressTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PlanViewCreateToolsTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PlanViewCreatePreviewTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PlanViewCreatePreviewPressTest.cpp")
endif()
