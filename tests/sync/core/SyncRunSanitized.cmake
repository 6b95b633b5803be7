# The synchronisation run's threading under the address and undefined-behaviour sanitizers
# and, in a second program, under the thread sanitizer: the run hands its steps to the main
# thread while the main thread cancels it and waits. The run's sources are compiled into the
# tests so that they carry the instrumentation.
set(sync_run_sources
    SyncRunTest.cpp
    ${CMAKE_SOURCE_DIR}/sync/core/SyncFullProcess.cpp
    ${CMAKE_SOURCE_DIR}/sync/core/SyncProcessProgress.cpp
    ${CMAKE_SOURCE_DIR}/sync/core/SyncProgress.cpp
    ${CMAKE_SOURCE_DIR}/sync/core/SyncRunRegister.cpp
    ${CMAKE_SOURCE_DIR}/sync/core/SyncExceptionText.cpp)
set(sync_run_asan -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_run_sanitized_tests
    LABELS sync
    SOURCES ${sync_run_sources}
    DEPENDS sync_core)
target_compile_options(sync_run_sanitized_tests PRIVATE ${sync_run_asan})
target_link_options(sync_run_sanitized_tests PRIVATE ${sync_run_asan})

set(sync_run_tsan -fsanitize=thread -fno-omit-frame-pointer)
zok_add_test(sync_run_thread_tests
    LABELS sync
    SOURCES ${sync_run_sources} SyncRunTsanOptions.cpp
    DEPENDS sync_core)
target_compile_options(sync_run_thread_tests PRIVATE ${sync_run_tsan})
target_link_options(sync_run_thread_tests PRIVATE ${sync_run_tsan})
