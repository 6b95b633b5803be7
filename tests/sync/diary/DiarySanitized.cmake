# The diary's record stream, record base, contacts, books, reports and contexts under the address and
# undefined-behaviour sanitizers: the diary's sources are compiled into the test so that they
# carry the instrumentation.
set(diary_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
file(GLOB diary_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/sync/diary/*.cpp")
# The Dropbox storage and its accounts need the cloud client: they have a program of their own.
list(FILTER diary_sources EXCLUDE REGEX "/SyncDropBoxStorage(Accounts)?\\.cpp$")
zok_add_test(sync_diary_sanitized_tests
    LABELS sync
    SOURCES
        RecordStreamTest.cpp
        RecordBaseTest.cpp
        SyncFullKontaktTest.cpp
        SyncFullBookTest.cpp
        SyncFullBookRowsTest.cpp
        SyncFullRepoTest.cpp
        SyncFullRepoBtlgTest.cpp
        SyncDataContextVKTest.cpp
        SyncFullRubrikTest.cpp
        SyncFullRubrikKontaktTest.cpp
        SyncFullSingleTextTest.cpp
        SyncFullBildTest.cpp
        SyncFullBaseFileTest.cpp
        VarnokRecordStreamsTest.cpp
        SyncFullTalkTest.cpp
        SyncFullTalkPersTest.cpp
        VarnokTalkStreamsTest.cpp
        SyncFullMVTest.cpp
        SyncFullVHB411Test.cpp
        SyncMetaLoadContextTest.cpp
        SyncMetaLoadSelectionTest.cpp
        SyncMetaLiteContextTest.cpp
        SyncSQLiteStorageVKTest.cpp
        AppMetaPicturesTest.cpp
        SyncSQLiteTaskHandlerTest.cpp
        SyncSaveCapsTest.cpp
        DiaryProcessTest.cpp
        DiaryRunBackupTest.cpp
        DiaryRunContentTest.cpp
        DiaryRunBookBatchTest.cpp
        DiaryRunProgressBarTest.cpp
        SyncTextTransferTest.cpp
        ServerRegistrationTest.cpp
        AppStorageStatusTest.cpp
        AppStorageCascadeTest.cpp
        SyncMetaVKTest.cpp
        SyncMetaRepoGroupsTest.cpp
        SyncMetaRepoTextTest.cpp
        SyncLocalStorageVKTest.cpp
        SyncMetaClientServerTest.cpp
        StatementCacheTest.cpp
        VarnokClientServerBookTest.cpp
        VarnokRepoAppRoundTripTest.cpp
        SyncFileStorageTest.cpp
        SyncFileStorageRunTest.cpp
        SyncRunLookupTest.cpp
        SyncRubricCostTest.cpp
        VarnokTestDatabases.cpp
        ${diary_sources}
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Database.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Statement.cpp
    DEPENDS sync_storages platform_richtext)
target_compile_options(sync_diary_sanitized_tests PRIVATE ${diary_sanitize})
target_link_options(sync_diary_sanitized_tests PRIVATE ${diary_sanitize})

# The plan conversion under the sanitizers, on the plan editor's sanitized objects: damaged
# plans go through the readers here.
zok_add_test(sync_diary_plan_sanitized_tests
    LABELS sync
    SOURCES
        SyncPlanConverterCases.cpp
        PlanConversionStorageCases.cpp
        VarnokTestDatabases.cpp
        ${CMAKE_SOURCE_DIR}/sync/library/PlanConverterAdapter.cpp
        ${CMAKE_SOURCE_DIR}/tests/plan/files/PlanFileFixture.cpp
        ${diary_sources}
    DEPENDS sync_storages platform_richtext plan_files_asan plan_document_asan plan_shapes_asan
        plan_core_asan platform_canvas platform_dialogs)
target_compile_options(sync_diary_plan_sanitized_tests PRIVATE ${diary_sanitize})
target_link_options(sync_diary_plan_sanitized_tests PRIVATE ${diary_sanitize})

# The Dropbox folder's file formats under the sanitizers: hostile files, cut and flipped, go
# through every reader here; allocations above 256 MiB abort the program.
zok_add_test(sync_dropbox_format_sanitized_tests
    LABELS sync
    SOURCES
        DropBoxDataFileTest.cpp
        DropBoxIndexTest.cpp
        DropBoxHostileFileTest.cpp
        DropBoxAccountSecretTest.cpp
        DropBoxLayoutTest.cpp
        DropBoxIndexParseTest.cpp
        DropBoxIndexWriterTest.cpp
        VarnokTestDatabases.cpp
        ${diary_sources}
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Database.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Statement.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/AccountSecret.cpp
        ${CMAKE_SOURCE_DIR}/sync/network/SyncSettingsTable.cpp
    DEPENDS sync_storages platform_richtext)
target_compile_options(sync_dropbox_format_sanitized_tests PRIVATE ${diary_sanitize})
target_link_options(sync_dropbox_format_sanitized_tests PRIVATE ${diary_sanitize})
