# The checklist data contexts, statements and records under the address and undefined-behaviour
# sanitizers: their sources are compiled into the test so that they carry the instrumentation.
set(storages_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(storages_dir "${CMAKE_SOURCE_DIR}/sync/storages")
zok_add_test(sync_storages_sanitized_tests
    LABELS sync
    SOURCES
        SyncDataContextPXTest.cpp
        SyncPellixStatementsTest.cpp
        PellixTestDatabases.cpp
        PellixTestDatabasesTest.cpp
        PellixRoundTripTest.cpp
        SyncFullTreeItemTest.cpp
        SyncFullListItemTest.cpp
        SyncFullListBildTest.cpp
        SyncMetaListPXTest.cpp
        ${storages_dir}/SyncDataContextPX.cpp
        ${storages_dir}/SyncPellixStatements.cpp
        ${storages_dir}/PellixRecordSide.cpp
        ${storages_dir}/PictureTempFile.cpp
        ${storages_dir}/DeviceFileName.cpp
        ${storages_dir}/SyncFullDataPX.cpp
        ${storages_dir}/SyncFullTreeItem.cpp
        ${storages_dir}/SyncFullListItem.cpp
        ${storages_dir}/SyncFullListBild.cpp
        ${storages_dir}/SyncMetaListPX.cpp
        ${storages_dir}/SyncPellixData.cpp
    DEPENDS sync_storages checklists_model)
target_compile_options(sync_storages_sanitized_tests PRIVATE ${storages_sanitize})
target_link_options(sync_storages_sanitized_tests PRIVATE ${storages_sanitize})
