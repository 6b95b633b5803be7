# The buffer readers and the library binding under the address, leak and undefined-behaviour
# sanitizers: their sources are compiled into the test so that they carry the
# instrumentation, and every buffer the binding allocates must be freed again.
set(register_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(register_dir "${CMAKE_SOURCE_DIR}/sync/register")
zok_add_test(sync_register_sanitized_tests
    LABELS sync
    SOURCES
        WrapperTest.cpp
        ReadersTruncationTest.cpp
        DorvDLLWrapper2015Test.cpp
        RegisterTestSupport.cpp
        LeakCheckOptions.cpp
        ${register_dir}/Wrapper.cpp
        ${register_dir}/ZokProducts.cpp
        ${register_dir}/RegisterRecords.cpp
        ${register_dir}/RegisterLists.cpp
        ${register_dir}/DorvDLLWrapper2015.cpp
    DEPENDS sync_register)
target_compile_options(sync_register_sanitized_tests PRIVATE ${register_sanitize})
target_link_options(sync_register_sanitized_tests PRIVATE ${register_sanitize})
