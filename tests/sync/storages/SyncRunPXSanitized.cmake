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
# freed, the host's run batch, the upload, the tree reloaded. The run's sources are compiled
# into the test so that they carry the instrumentation: every source of the checklist
# storages and the core's run path (process, contexts and their batch, storages and their
# file access, the app database layer, full records, meta items and the comparison tree).
set(sync_run_px_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
file(GLOB sync_run_px_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/SyncRun*Test.cpp")
file(GLOB sync_run_px_storages CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/sync/storages/*.cpp")
set(sync_run_px_core "${CMAKE_SOURCE_DIR}/sync/core")
zok_add_test(sync_run_px_sanitized_tests
    LABELS sync
    SOURCES
        ${sync_run_px_tests}
        PellixTestDatabases.cpp
        PellixComparison.cpp
        BothWaysChanges.cpp
        RandomEdits.cpp
        SyncRunProbes.cpp
        ${sync_run_px_storages}
        ${sync_run_px_core}/SyncFullProcess.cpp
        ${sync_run_px_core}/SyncProcessProgress.cpp
        ${sync_run_px_core}/SyncProgress.cpp
        ${sync_run_px_core}/SyncRunRegister.cpp
        ${sync_run_px_core}/SyncExceptionText.cpp
        ${sync_run_px_core}/SyncDataContext.cpp
        ${sync_run_px_core}/SyncLocalContext.cpp
        ${sync_run_px_core}/SyncOtherContext.cpp
        ${sync_run_px_core}/SyncStorage.cpp
        ${sync_run_px_core}/SyncLocalStorage.cpp
        ${sync_run_px_core}/SyncSQLiteStorage.cpp
        ${sync_run_px_core}/SyncStorageIOHandler.cpp
        ${sync_run_px_core}/SyncHddIOHandler.cpp
        ${sync_run_px_core}/SQLite3Database.cpp
        ${sync_run_px_core}/SQLite3Statement.cpp
        ${sync_run_px_core}/SQLite3Blob.cpp
        ${sync_run_px_core}/SyncFull.cpp
        ${sync_run_px_core}/SyncValues.cpp
        ${sync_run_px_core}/SyncMetaItem.cpp
        ${sync_run_px_core}/SyncMetaRefs.cpp
        ${sync_run_px_core}/SyncTreeData.cpp
        ${sync_run_px_core}/SyncTreeStatus.cpp
        ${sync_run_px_core}/SyncTreeSelect.cpp
        ${sync_run_px_core}/SyncTreeDisplay.cpp
        ${sync_run_px_core}/SyncTreeNode.cpp
        ${sync_run_px_core}/DataClassNode.cpp
    DEPENDS sync_storages checklists_model)
target_compile_options(sync_run_px_sanitized_tests PRIVATE ${sync_run_px_sanitize})
target_link_options(sync_run_px_sanitized_tests PRIVATE ${sync_run_px_sanitize})
