# The buffer readers, the library binding, the built-in register and the handlers (with their
# threads) under the address, leak and undefined-behaviour sanitizers: their sources are
# compiled into the test so that they carry the instrumentation, and every buffer the binding
# allocates must be freed again (leak checking is on, see LeakCheckOptions.cpp).
set(register_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
file(GLOB register_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/sync/register/*.cpp")
file(GLOB register_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp")
zok_add_test(sync_register_sanitized_tests
    LABELS sync
    SOURCES
        ${register_tests}
        RegisterTestSupport.cpp
        RecordingDorvLibrary.cpp
        LeakCheckOptions.cpp
        ${register_sources}
    DEPENDS sync_register)
target_compile_options(sync_register_sanitized_tests PRIVATE ${register_sanitize})
target_link_options(sync_register_sanitized_tests PRIVATE ${register_sanitize})
