# The content model once more under the address and undefined-behaviour sanitizers: its
# sources (with the built-in samples) form an instrumented library of their own, which the
# model's tests here and the window tests' sanitizer program link instead of checklists_model,
# so that a use-after-free in a tree, a row store or a page fails the test command. The
# layers below the model (database, texts, platform) come uninstrumented from their
# libraries. Test names get the prefix "asan." so that both runs stay apart in ctest.
option(ZOK_CHECKLISTS_SANITIZE "Build the model and window tests once more with ASan and UBSan" ON)
if(NOT ZOK_CHECKLISTS_SANITIZE)
    return()
endif()

set(ZOK_CHECKLISTS_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
# Qt's font database and fontconfig keep allocations until the process ends; leak reports
# would be theirs, not ours, so only the address and behaviour checks run.
set(ZOK_CHECKLISTS_SANITIZE_ENV "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1")

set(model_dir "${CMAKE_SOURCE_DIR}/checklists/model")
file(GLOB model_sanitized_sources CONFIGURE_DEPENDS "${model_dir}/*.cpp")
add_library(checklists_model_sanitized STATIC ${model_sanitized_sources})
target_include_directories(checklists_model_sanitized PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_options(checklists_model_sanitized PRIVATE ${ZOK_WARNINGS}
    ${ZOK_CHECKLISTS_SANITIZE_FLAGS})
target_link_options(checklists_model_sanitized PUBLIC ${ZOK_CHECKLISTS_SANITIZE_FLAGS})
target_link_libraries(checklists_model_sanitized PUBLIC db checklists_texts sync_utils
    platform_rtl platform_ini platform_registry platform_dialogs Qt6::Gui Qt6::Widgets)
file(GLOB_RECURSE model_sample_files CONFIGURE_DEPENDS "${model_dir}/samples/*")
qt_add_resources(checklists_model_sanitized "checklists_model_sanitized_samples"
    PREFIX "/checklists"
    BASE "${model_dir}"
    FILES ${model_sample_files})
zok_use_pch(checklists_model_sanitized)

# zok_add_sanitized_test(<name> LABELS <label> SOURCES <files...> DEPENDS <targets...>)
# A test program compiled with the sanitizers, its tests named "asan.<suite>.<test>".
function(zok_add_sanitized_test name)
    cmake_parse_arguments(ARG "" "LABELS" "SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_compile_options(${name} PRIVATE ${ZOK_WARNINGS} ${ZOK_CHECKLISTS_SANITIZE_FLAGS})
    target_link_options(${name} PRIVATE ${ZOK_CHECKLISTS_SANITIZE_FLAGS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock
                                          zok_test_main)
    zok_use_pch(${name} TEST)
    gtest_discover_tests(${name}
        TEST_PREFIX "asan."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES LABELS ${ARG_LABELS} TIMEOUT 900
                   ENVIRONMENT "${ZOK_CHECKLISTS_SANITIZE_ENV}")
endfunction()

file(GLOB model_sanitized_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
zok_add_sanitized_test(checklists_model_sanitized_tests
    LABELS model
    SOURCES ${model_sanitized_tests}
    DEPENDS checklists_model_sanitized)
