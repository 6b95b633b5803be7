# The registry's lookups and the rows' sort texts from several threads and the cutting of stamps to seconds under the
# address and undefined-behaviour sanitizers (a float to integer conversion out of range
# included), their sources compiled into the test so that they carry the instrumentation.
set(lookup_and_stamps_sanitize -fsanitize=address,undefined,float-cast-overflow
    -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
zok_add_test(lookup_and_stamps_sanitized_tests
    LABELS sync
    SOURCES
        DataInfoLookupTest.cpp
        SortTextTest.cpp
        TrimMillisecondsTest.cpp
        GuidParseTest.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/DataInfo.cpp
        ${CMAKE_SOURCE_DIR}/sync/utils/SyncUtiles.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/GuidParse.cpp
    DEPENDS sync_core)
target_compile_options(lookup_and_stamps_sanitized_tests PRIVATE ${lookup_and_stamps_sanitize})
target_link_options(lookup_and_stamps_sanitized_tests PRIVATE ${lookup_and_stamps_sanitize})
