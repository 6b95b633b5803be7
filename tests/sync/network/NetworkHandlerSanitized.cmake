# The network handler's settings, device connections, network file access and handler thread
# under the address and undefined-behaviour sanitizers: connections end while requests wait,
# answers come late or twice, and the handler is freed with queued work. The sources are
# compiled into the test itself so that they carry the instrumentation; nothing here listens
# on the network.
set(network_handler_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(network_handler_sources "${CMAKE_SOURCE_DIR}/sync/core/SyncAccountInfo.cpp")
foreach(name SyncHandler SyncConnection SyncConnectionLink SyncLanIOHandler SyncSettingsTable
             SyncQuestionService SyncDeviceInfo SyncPortConfig SyncTransportSink)
    list(APPEND network_handler_sources "${CMAKE_SOURCE_DIR}/sync/network/${name}.cpp")
endforeach()
zok_add_test(sync_network_handler_sanitized_tests
    LABELS sync
    SOURCES
        SyncConnectionTest.cpp
        SyncHandlerTest.cpp
        SyncLanIOHandlerTest.cpp
        SyncSettingsTableTest.cpp
        SocketLinkSupport.cpp
        FakeAppFilesSupport.cpp
        ${network_handler_sources}
    DEPENDS sync_network)
target_compile_options(sync_network_handler_sanitized_tests PRIVATE ${network_handler_sanitize})
target_link_options(sync_network_handler_sanitized_tests PRIVATE ${network_handler_sanitize})
