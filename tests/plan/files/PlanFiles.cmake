# The plan file and device format: the shared test fixture and the robustness test join the
# plan tests; the robustness and record tests run again in a program compiled with the
# address and undefined-behaviour sanitizers (test names prefixed "sanitized."), since both
# readers size lists and walk records from outside bytes.
target_sources(plan_files_tests PRIVATE
    "${CMAKE_CURRENT_LIST_DIR}/PlanFileFixture.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PlanFileRobustness.cpp")

option(ZOK_PLAN_SANITIZE "Build the plan stream readers' robustness test with ASan and UBSan" ON)
if(ZOK_PLAN_SANITIZE)
    find_package(ZLIB REQUIRED)
    set(plan_files_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fsanitize=float-cast-overflow -fno-omit-frame-pointer)
    add_executable(plan_files_sanitized_tests
        "${CMAKE_CURRENT_LIST_DIR}/PlanFileFixture.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PlanFileRobustness.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../shapes/BaseShapeRecordsTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PlanFileTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/DeviceFormatTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/../shapes/WallRecordsTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PagePicturesTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/PageMetafileTest.cpp")
    # Merges, shape files and stencils read outside bytes as well.
    target_sources(plan_files_sanitized_tests PRIVATE
        "${CMAKE_CURRENT_LIST_DIR}/PlanFileMergeTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/ShapeFileTest.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/StencilTest.cpp")
    set_target_properties(plan_files_sanitized_tests PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_compile_options(plan_files_sanitized_tests PRIVATE ${ZOK_WARNINGS} ${plan_files_sanitize})
    target_link_options(plan_files_sanitized_tests PRIVATE ${plan_files_sanitize})
    zok_use_pch(plan_files_sanitized_tests TEST)
    target_link_libraries(plan_files_sanitized_tests PRIVATE plan_core_asan plan_shapes_asan
        plan_document_asan plan_files_asan platform_canvas platform_dialogs platform_rtl Qt6::Gui
        ZLIB::ZLIB Qt6::PrintSupport GTest::gtest GTest::gmock zok_test_main)
    target_compile_definitions(plan_files_sanitized_tests PRIVATE
        PLAN_FILE_ROBUSTNESS_SUITE=PlanFileRobustnessSanitized)
    gtest_discover_tests(plan_files_sanitized_tests
        TEST_PREFIX "sanitized."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS plan TIMEOUT 900)
endif()
