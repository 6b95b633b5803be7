# The diary's record stream, record base, contacts, books, reports and contexts under the address and
# undefined-behaviour sanitizers: the diary's sources are compiled into the test so that they
# carry the instrumentation.
set(diary_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
file(GLOB diary_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/sync/diary/*.cpp")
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
        StatementCacheTest.cpp
        VarnokClientServerBookTest.cpp
        VarnokRepoAppRoundTripTest.cpp
        VarnokTestDatabases.cpp
        ${diary_sources}
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Database.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Statement.cpp
    DEPENDS sync_storages platform_richtext)
target_compile_options(sync_diary_sanitized_tests PRIVATE ${diary_sanitize})
target_link_options(sync_diary_sanitized_tests PRIVATE ${diary_sanitize})
