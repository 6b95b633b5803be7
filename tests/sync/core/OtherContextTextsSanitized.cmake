# The device context's kept statement texts under the address and undefined-behaviour
# sanitizers, with the context's sources compiled in.
set(texts_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_core_texts_sanitized_tests
    LABELS sync
    SOURCES
        SyncOtherContextTextsTest.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Database.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Statement.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SQLite3Blob.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncDataContext.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/SyncOtherContext.cpp
    DEPENDS sync_core)
target_compile_options(sync_core_texts_sanitized_tests PRIVATE ${texts_sanitize})
target_link_options(sync_core_texts_sanitized_tests PRIVATE ${texts_sanitize})
