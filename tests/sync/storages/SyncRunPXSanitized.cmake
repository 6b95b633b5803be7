# The comparison of both sides in one tree that the run and comparison tests share.
if(TARGET sync_storages_tests)
    target_sources(sync_storages_tests PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR}/PellixComparison.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/BothWaysChanges.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/RandomEdits.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/SyncRunProbes.cpp)
endif()

# The synchronisation run over the checklist storages under the address and
# undefined-behaviour sanitizers: rows copied, failed rows with their pending meta items
# freed, the tree reloaded. The run's sources are compiled into the test so that they carry
# the instrumentation.
set(sync_run_px_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
file(GLOB sync_run_px_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/SyncRun*Test.cpp")
zok_add_test(sync_run_px_sanitized_tests
    LABELS sync
    SOURCES
        ${sync_run_px_tests}
        PellixTestDatabases.cpp
        PellixComparison.cpp
        BothWaysChanges.cpp
        RandomEdits.cpp
        SyncRunProbes.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncFullProcess.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncProcessProgress.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncProgress.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncRunRegister.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncExceptionText.cpp
    DEPENDS sync_storages checklists_model)
target_compile_options(sync_run_px_sanitized_tests PRIVATE ${sync_run_px_sanitize})
target_link_options(sync_run_px_sanitized_tests PRIVATE ${sync_run_px_sanitize})
