# The synchronisation-server records, the server client against a server played on
# 127.0.0.1 (plain and HTTPS with a test certificate authority) and the server page.
set(sync_server_support "${CMAKE_CURRENT_SOURCE_DIR}/server/ServerTestSupport.cpp")
zok_add_test(sync_server_tests
    LABELS sync ui
    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/server/RecordsTest.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/server/HandlerTest.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/server/PanelTest.cpp"
            ${sync_server_support}
    DEPENDS sync_ui Qt6::Test)

# Record streams cut at every byte and with falsified counts, under the address and
# undefined-behaviour sanitizers; the records' and the stream reader's sources are compiled
# into the test so that they carry the instrumentation.
set(sync_server_sanitized_sources
    "${CMAKE_CURRENT_SOURCE_DIR}/server/sanitized/ServerStreamCutTest.cpp")
foreach(name ProgrammConfig ServerConfig DeviceConfig)
    list(APPEND sync_server_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/ui/${name}.cpp")
endforeach()
foreach(name TaggedReader TaggedWriter StreamPrimitives)
    list(APPEND sync_server_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/core/${name}.cpp")
endforeach()
set(sync_server_asan -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_server_sanitized_tests
    LABELS sync ui
    SOURCES ${sync_server_sanitized_sources}
    DEPENDS sync_ui)
target_compile_options(sync_server_sanitized_tests PRIVATE ${sync_server_asan})
target_link_options(sync_server_sanitized_tests PRIVATE ${sync_server_asan})
