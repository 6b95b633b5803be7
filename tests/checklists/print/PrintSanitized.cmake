# The print tests once more under the address and undefined-behaviour sanitizers: the print
# builder and the archive copy engine are compiled into the program with the instrumentation;
# the model, database layer and rich-text engine come uninstrumented from their libraries.
# Test names get the prefix "asan." so that both runs stay apart in ctest.
option(ZOK_PRINT_SANITIZE "Run the print tests under ASan and UBSan as well" ON)
if(NOT ZOK_PRINT_SANITIZE)
    return()
endif()

file(GLOB print_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/checklists/print/*.cpp")
set(print_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
# The print language test needs the checklist program's windows library; it checks no memory
# handling and stays in the plain program only.
set(print_asan_tests ${sources})
list(FILTER print_asan_tests EXCLUDE REGEX "PrintLanguageTest\\.cpp$")
add_executable(checklists_print_asan_tests ${print_asan_tests} ${print_sources})
set_target_properties(checklists_print_asan_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(checklists_print_asan_tests PRIVATE ${ZOK_WARNINGS} ${print_sanitize})
target_link_options(checklists_print_asan_tests PRIVATE ${print_sanitize})
target_link_libraries(checklists_print_asan_tests PRIVATE
    checklists_model checklists_texts db sync_utils platform_richtext platform_dialogs
    platform_ini platform_rtl Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Test
    GTest::gtest GTest::gmock zok_test_main)
zok_use_pch(checklists_print_asan_tests TEST)
gtest_discover_tests(checklists_print_asan_tests
    TEST_PREFIX "asan."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS print TIMEOUT 900 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
