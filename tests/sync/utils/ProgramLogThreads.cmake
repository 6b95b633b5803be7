# The program log under the thread sanitizer: its source is compiled into the test itself so
# that it carries the instrumentation. Any unguarded access to the log's shared state while
# several threads write, change the level, open and close the log ends the test with a report.
set(tsan -fsanitize=thread -fno-omit-frame-pointer)
zok_add_test(sync_utils_thread_tests
    LABELS sync
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/ProgramLogThreads.cpp
        ${CMAKE_SOURCE_DIR}/sync/utils/ProgramLog.cpp
    DEPENDS platform_dialogs platform_rtl Qt6::Core)
target_compile_options(sync_utils_thread_tests PRIVATE ${tsan})
target_link_options(sync_utils_thread_tests PRIVATE ${tsan})
