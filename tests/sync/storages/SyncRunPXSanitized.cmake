# The synchronisation run over the checklist storages under the address and
# undefined-behaviour sanitizers: rows copied, failed rows with their pending meta items
# freed, the tree reloaded. The run's sources are compiled into the test so that they carry
# the instrumentation.
set(sync_run_px_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_run_px_sanitized_tests
    LABELS sync
    SOURCES
        SyncRunPXTest.cpp
        PellixTestDatabases.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncFullProcess.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncProcessProgress.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncProgress.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncRunRegister.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncExceptionText.cpp
    DEPENDS sync_storages checklists_model)
target_compile_options(sync_run_px_sanitized_tests PRIVATE ${sync_run_px_sanitize})
target_link_options(sync_run_px_sanitized_tests PRIVATE ${sync_run_px_sanitize})
