# The groups, containers and external references once more compiled with the address and undefined-behaviour sanitizers: groups
# own and hand over their children, copy them through the factory and read child lists of
# any length and nesting from both plan formats. Test names get the prefix "sanitized." so
# that both runs stay apart in ctest.
option(ZOK_PLAN_GROUPS_SANITIZE "Build the plan group tests with ASan and UBSan" ON)
if(NOT ZOK_PLAN_GROUPS_SANITIZE)
    return()
endif()

find_package(ZLIB REQUIRED)
set(plan_groups_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fsanitize=float-cast-overflow -fno-omit-frame-pointer)
add_executable(plan_groups_sanitized_tests
    "${CMAKE_CURRENT_LIST_DIR}/../files/PlanFileFixture.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/GroupedObjectTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/GroupedObjectRecordsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ContainerObjectTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/XRefObjectTest.cpp")
set_target_properties(plan_groups_sanitized_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(plan_groups_sanitized_tests PRIVATE ${ZOK_WARNINGS} ${plan_groups_sanitize})
target_link_options(plan_groups_sanitized_tests PRIVATE ${plan_groups_sanitize})
zok_use_pch(plan_groups_sanitized_tests TEST)
target_link_libraries(plan_groups_sanitized_tests PRIVATE plan_core_asan plan_shapes_asan
    plan_document_asan plan_files_asan platform_canvas platform_dialogs platform_rtl Qt6::Gui
    ZLIB::ZLIB GTest::gtest GTest::gmock zok_test_main)
gtest_discover_tests(plan_groups_sanitized_tests
    TEST_PREFIX "sanitized."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS plan TIMEOUT 600)
