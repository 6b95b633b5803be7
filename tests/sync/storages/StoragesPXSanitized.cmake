# The checklist storages under the address and undefined-behaviour sanitizers: meta trees
# built, reloaded and freed, local copies discarded after a failed save, records moved both
# ways, stamps converted between UTC and local time. The storages' sources are compiled into
# the test so that they carry the instrumentation.
set(storages_px_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_storages_px_sanitized_tests
    LABELS sync
    SOURCES
        SyncStoragesPXTest.cpp
        PellixStampFormTest.cpp
        PellixTestDatabases.cpp
        ${CMAKE_SOURCE_DIR}/sync/storages/PellixRecordSide.cpp
        ${CMAKE_SOURCE_DIR}/sync/storages/SyncLocalStoragePX.cpp
        ${CMAKE_SOURCE_DIR}/sync/storages/SyncSQLiteStoragePX.cpp
        ${CMAKE_SOURCE_DIR}/sync/storages/SyncMetaLoaderPX.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncLocalStorage.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncSQLiteStorage.cpp
    DEPENDS sync_storages checklists_model)
target_compile_options(sync_storages_px_sanitized_tests PRIVATE ${storages_px_sanitize})
target_link_options(sync_storages_px_sanitized_tests PRIVATE ${storages_px_sanitize})
