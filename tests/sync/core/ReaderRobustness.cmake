# The readers of the synchronisation byte formats under the address and undefined-behaviour
# sanitizers: their sources (and the byte streams under them) are compiled into the test
# itself so that they carry the instrumentation.
find_package(OpenSSL REQUIRED)
set(sync_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(sync_core_dir "${CMAKE_SOURCE_DIR}/sync/core")
set(sync_rtl_dir "${CMAKE_SOURCE_DIR}/platform/rtl")
zok_add_test(sync_readers_sanitized_tests
    LABELS sync
    SOURCES
        ReaderRobustness.cpp
        TaggedStreamSeededTest.cpp
        ${sync_core_dir}/Encryption.cpp
        ${sync_core_dir}/MessageStream.cpp
        ${sync_core_dir}/Nullables.cpp
        ${sync_core_dir}/StreamPrimitives.cpp
        ${sync_core_dir}/SyncBinaryReader.cpp
        ${sync_core_dir}/SyncBinaryWriter.cpp
        ${sync_core_dir}/SyncValues.cpp
        ${sync_core_dir}/TaggedReader.cpp
        ${sync_core_dir}/TaggedWriter.cpp
        ${CMAKE_SOURCE_DIR}/sync/utils/CompactDateTime.cpp
        ${sync_rtl_dir}/Base64.cpp
        ${sync_rtl_dir}/Cp1252.cpp
        ${sync_rtl_dir}/Streams.cpp
    DEPENDS sync_utils platform_rtl OpenSSL::Crypto Qt6::Core)
target_compile_options(sync_readers_sanitized_tests PRIVATE ${sync_sanitize})
target_link_options(sync_readers_sanitized_tests PRIVATE ${sync_sanitize})
