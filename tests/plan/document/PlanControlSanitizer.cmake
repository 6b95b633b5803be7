# The plan control's settings, view geometry, language table, undo history, shapes, layers,
# document, hatch library and swatches once more, compiled with the address and
# undefined-behaviour sanitizers: the control and its undo lists own shapes and copies, and
# the conversions, bounds, hit tests and swatch walks must handle far, infinite and NaN
# points without overflow.
# Test names get the prefix "sanitized." so that both runs stay apart in ctest.
option(ZOK_PLAN_CONTROL_SANITIZE "Build the plan control's tests with ASan and UBSan" ON)
if(NOT ZOK_PLAN_CONTROL_SANITIZE)
    return()
endif()

set(plan_control_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fsanitize=float-cast-overflow -fno-omit-frame-pointer)
# The control holds its shapes and layers, which read and write plan values: it links the
# sanitized foundations, shapes, control and files. The shape base's and the layers' tests run
# here with the control's.
find_package(ZLIB REQUIRED)
add_executable(plan_control_sanitized_tests
    "${CMAKE_CURRENT_LIST_DIR}/PlanLanguageTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/UndoRedoStackTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadSettingsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadViewTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../shapes/BaseShapeTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../shapes/BaseShapeGeometryTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PlanDocumentTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../shapes/LayerTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/HatchLibraryTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadCadExchangeTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadCadExchangeTitleTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/../files/PlanFileFixture.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadUndoKindsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadOperationShapesTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadGroupsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadSelectionCommandsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadAnnotationsTest.cpp")
# The drags of working copies, their undo steps, wall objects along walls and leader lines:
# copies of groups, containers, wall sets and fill objects made and freed on every move.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadMoveShapesTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadDragTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadObjectOnWallTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadLeadersTest.cpp")
# Container editing, wall-set merges, plan rotation, auto fields and hover feedback.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadContainerEditTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadWallSetMergeTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadRotationTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadAutoFieldsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadHoverTest.cpp")
# Snapping and the editor's on-canvas feedback: far, tiny, huge and NaN snap steps and
# coordinates, rulers and grid at the extreme zooms and far scroll offsets.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadSnapTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadRulersTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadFeedbackTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadKeyboardBoxesTest.cpp")
# Undo steps handing their snapshots back to the plan.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadUndoBytesTest.cpp")
# The object snap's candidates kept between snaps while the plan changes.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadSnapIndexTest.cpp")
# The open wall-set ends kept between end searches while the plan and the view change.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadWallEndIndexTest.cpp")
# The wall tools' hint panel drawn from its kept pixels.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadWallHintTest.cpp")
# Weak references of the undo steps counted only while shapes are freed.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/UndoStackCostWeakRefsTest.cpp")
set_target_properties(plan_control_sanitized_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(plan_control_sanitized_tests PRIVATE ${ZOK_WARNINGS} ${plan_control_sanitize})
target_link_options(plan_control_sanitized_tests PRIVATE ${plan_control_sanitize})
zok_use_pch(plan_control_sanitized_tests TEST)
target_link_libraries(plan_control_sanitized_tests PRIVATE plan_core_asan plan_shapes_asan
    plan_document_asan plan_files_asan platform_canvas platform_dialogs platform_rtl Qt6::Gui
    ZLIB::ZLIB GTest::gtest GTest::gmock zok_test_main)
gtest_discover_tests(plan_control_sanitized_tests
    TEST_PREFIX "sanitized."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS plan TIMEOUT 600)
# The quick menus own their trees and pictures; the multi-copy preview and the guides walk
# the working copies.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/QuickMenuTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/QuickMenu2Test.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadQuickMenuTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadEditAidsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadMultiCopyTest.cpp")
# The mouse handlers: drags whose shapes the host deletes or un-creates midway.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadMouseTest.cpp")
# A wall's parallel drag by the mouse with its neighbour's dimension.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadWallDragDimensionsTest.cpp")
# The key handlers, zoom to fit, title heights, arrow scrolling and drags: previews rebuilt
# and freed per key, the shape being drawn losing points, walls and Bezier segments.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadKeysTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadZoomFitTest.cpp")
# Typed input: coordinates, wall lengths through the selected walls and their neighbours, and
# clones inserted at a typed distance.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadKeyboardInputTest.cpp")
# The previews of shapes being drawn: points appended, moved and rebuilt on every move.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadCreatePreviewTest.cpp")
# The wall corner tools' working copies: walls split, inserted and reassigned on every move.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadWallCornersTest.cpp")
# Wall and segment picks, finishing drawn shapes and wall chains, and the lasso.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadWallPicksTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadFinishShapeTest.cpp")
# The presses of the drawing and edit tools: shapes being drawn freed, finished and replaced,
# wall sets split, cut and assigned, pictures without a size.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadToolPressTest.cpp")
# The plan clipboard: clipboard shapes freed under a paste's working copies, and damaged
# streams from the system clipboard.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadPlanClipboardTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadPlanClipboardStreamTest.cpp")
# The lasso's single pass over the plan: deselection, selection numbers and the frame.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/LassoPassTest.cpp")
# Scaling points of shapes that share their point lists, the scale step's caption, and the
# command against its first form over seeded plans of every kind.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ScaleCostTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ScaleStepTest.cpp")
# The clipboard copy that writes each record as it places the copy, the paste that copies each
# shape as it reads it, and the block the records are written into.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadPlanClipboardPayloadTest.cpp")
# The working copies made without drawing identities of their own.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadPlanClipboardCostTest.cpp")
# The curved polygons' smoothing passes against repeated corner cutting, and the references'
# heap block size.
target_sources(plan_control_sanitized_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/ZokCadPlanClipboardCostShapesTest.cpp")
