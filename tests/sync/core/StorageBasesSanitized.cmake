# The host and app-database storage bases under the address and undefined-behaviour
# sanitizers: local copies are opened, closed, discarded and released in every order, and a
# disconnect reaches a running synchronisation. The sources are compiled into the test itself
# so that they carry the instrumentation.
set(storage_bases_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_storage_bases_sanitized_tests
    LABELS sync
    SOURCES
        SyncLocalStorageTest.cpp
        SyncSQLiteStorageTest.cpp
        SplitAppPathTest.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncLocalStorage.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncSQLiteStorage.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncStorage.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncOtherContext.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Database.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Statement.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncHddIOHandler.cpp
    DEPENDS sync_core)
target_compile_options(sync_storage_bases_sanitized_tests PRIVATE ${storage_bases_sanitize})
target_link_options(sync_storage_bases_sanitized_tests PRIVATE ${storage_bases_sanitize})
