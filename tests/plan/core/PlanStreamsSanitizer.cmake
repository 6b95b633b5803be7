# The plan stream readers' robustness test: built into the plan tests, and again as a program
# whose readers are compiled with the address and undefined-behaviour sanitizers, together
# with the tests of far, huge, non-finite and damaged values through the geometry, clipping
# and inflation code. Its test names carry the prefix "sanitized." so both runs stay apart.
target_sources(plan_core_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanStreamRobustness.cpp")

option(ZOK_PLAN_SANITIZE "Build the plan stream readers' robustness test with ASan and UBSan" ON)
if(NOT ZOK_PLAN_SANITIZE)
    return()
endif()

find_package(ZLIB REQUIRED)
set(plan_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(plan_dir "${CMAKE_SOURCE_DIR}/plan/core")
add_executable(plan_core_sanitized_tests
    "${CMAKE_CURRENT_LIST_DIR}/PlanStreamRobustness.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/DegenerateValuesTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ExportUtilsTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/CompressTextTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/ComponentTextTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/PictureItemReadTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/NewGuidTest.cpp"
    ${plan_dir}/CachedFileStream.cpp
    ${plan_dir}/CompressText.cpp
    ${plan_dir}/ComponentText.cpp
    ${plan_dir}/ExportUtils.cpp
    ${plan_dir}/GeometricOps.cpp
    ${plan_dir}/GraphicOps.cpp
    ${plan_dir}/MyPoint.cpp
    ${plan_dir}/NewGuid.cpp
    ${plan_dir}/PlanGraphics.cpp
    ${plan_dir}/PlanValueStream.cpp
    ${plan_dir}/RawVariant.cpp
    ${plan_dir}/RecordCanvas.cpp
    ${plan_dir}/TaggedReader.cpp
    ${plan_dir}/TaggedWriter.cpp
    ${plan_dir}/ValueStreamAssign.cpp)
set_target_properties(plan_core_sanitized_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(plan_core_sanitized_tests PRIVATE ${ZOK_WARNINGS} ${plan_sanitize})
target_link_options(plan_core_sanitized_tests PRIVATE ${plan_sanitize})
target_link_libraries(plan_core_sanitized_tests PRIVATE platform_canvas
    platform_rtl Qt6::Gui ZLIB::ZLIB PkgConfig::LIBDEFLATE GTest::gtest GTest::gmock zok_test_main)
# Pictures decode through platform/pictures.
target_link_libraries(plan_core_sanitized_tests PRIVATE platform_pictures)
zok_use_pch(plan_core_sanitized_tests TEST)
target_compile_definitions(plan_core_sanitized_tests PRIVATE
    PLAN_ROBUSTNESS_SUITE=PlanStreamRobustnessSanitized)
gtest_discover_tests(plan_core_sanitized_tests
    TEST_PREFIX "sanitized."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS plan TIMEOUT 600)
