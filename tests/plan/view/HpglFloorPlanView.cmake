# The plotter and SVG floor plans imported into the plan view window offscreen.
if(NOT TARGET plan_exchange)
    return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)
zok_add_test(plan_view_import_tests
    LABELS plan
    SOURCES "${CMAKE_CURRENT_LIST_DIR}/HpglFloorPlanViewTest.cpp"
        "${CMAKE_SOURCE_DIR}/tests/plan/exchange/CadImportFixture.cpp"
        "${CMAKE_SOURCE_DIR}/tests/platform/cadkit/CadTestSupport.cpp"
    DEPENDS plan_view plan_exchange Qt6::Test)
# The CAD kit's test support names the fixture script and its Python (unused here).
find_program(ZOK_FIXTURE_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZOK_FIXTURE_PYTHON)
    set(ZOK_FIXTURE_PYTHON python3)
endif()
target_compile_definitions(plan_view_import_tests PRIVATE
    ZOK_FIXTURE_PYTHON="${ZOK_FIXTURE_PYTHON}"
    ZOK_CAD_FIXTURE_SCRIPT="${CMAKE_SOURCE_DIR}/tests/fixtures/cad/make_fixtures.py")
