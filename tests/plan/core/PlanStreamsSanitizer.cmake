# The plan stream readers' robustness test: built into the plan tests, and again as a program
# whose readers are compiled with the address and undefined-behaviour sanitizers.
target_sources(plan_core_tests PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PlanStreamRobustness.cpp")

option(ZOK_PLAN_SANITIZE "Build the plan stream readers' robustness test with ASan and UBSan" ON)
if(NOT ZOK_PLAN_SANITIZE)
    return()
endif()

find_package(ZLIB REQUIRED)
set(plan_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(plan_dir "${CMAKE_SOURCE_DIR}/plan/core")
zok_add_test(plan_core_sanitized_tests
    LABELS plan
    SOURCES
        "${CMAKE_CURRENT_LIST_DIR}/PlanStreamRobustness.cpp"
        ${plan_dir}/CachedFileStream.cpp
        ${plan_dir}/CompressText.cpp
        ${plan_dir}/ComponentText.cpp
        ${plan_dir}/PlanGraphics.cpp
        ${plan_dir}/PlanValueStream.cpp
        ${plan_dir}/RawVariant.cpp
        ${plan_dir}/RecordCanvas.cpp
        ${plan_dir}/TaggedReader.cpp
        ${plan_dir}/TaggedWriter.cpp
        ${plan_dir}/ValueStreamAssign.cpp
        ${plan_dir}/MyPoint.cpp
    DEPENDS platform_canvas platform_dialogs platform_rtl Qt6::Gui ZLIB::ZLIB)
target_compile_options(plan_core_sanitized_tests PRIVATE ${plan_sanitize})
target_link_options(plan_core_sanitized_tests PRIVATE ${plan_sanitize})
target_compile_definitions(plan_core_sanitized_tests PRIVATE
    PLAN_ROBUSTNESS_SUITE=PlanStreamRobustnessSanitized)
