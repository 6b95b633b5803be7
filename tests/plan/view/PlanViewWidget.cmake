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
# Keys and drags in the view: virtual keys, shortcuts, quick menus, multi-copy, stencil drops.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewKeysTest.cpp")
# Measuring, the scale by a known distance, the radial multi-copy and typed input in the view.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewMeasureTest.cpp")
# Every kind of shape drawn with its tool's presses.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewCreatePressTest.cpp")
# The one-click and wall tools' presses.
target_sources(plan_view_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanViewCreateToolsTest.cpp")
