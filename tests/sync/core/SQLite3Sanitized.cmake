# The SQLite object layer and the device context under the address and undefined-behaviour
# sanitizers: their sources are compiled into the test itself so that they carry the
# instrumentation, and the tests close connections that statements and caches still hold.
set(sqlite_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(core_dir "${CMAKE_SOURCE_DIR}/sync/core")
zok_add_test(sync_core_sqlite_sanitized_tests
    LABELS sync
    SOURCES
        SyncDataContextTest.cpp
        SQLite3StatementTest.cpp
        ${core_dir}/SQLite3Database.cpp
        ${core_dir}/SQLite3Statement.cpp
        ${core_dir}/SQLite3Blob.cpp
        ${core_dir}/SyncDataContext.cpp
        ${core_dir}/SyncOtherContext.cpp
    DEPENDS sync_core)
target_compile_options(sync_core_sqlite_sanitized_tests PRIVATE ${sqlite_sanitize})
target_link_options(sync_core_sqlite_sanitized_tests PRIVATE ${sqlite_sanitize})
