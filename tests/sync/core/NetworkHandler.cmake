# Tests that start the network handler with its listeners: like the transport's tests they
# run only inside a private network namespace (scripts/lib/netns-run, through the
# network_test function of the network folder), because the discovery listener joins its
# multicast group on whatever network it finds. A second program compiles the handler's
# sources in under the address and undefined-behaviour sanitizers.
file(GLOB handler_network_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/handler/*Test.cpp")
if(NOT handler_network_tests OR NOT COMMAND network_test)
    return()
endif()
# The runner that network_test puts in front of every listing and test run.
set(netns_run "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run")
set(handler_support "${CMAKE_CURRENT_SOURCE_DIR}/SocketLinkSupport.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/FakeAppFilesSupport.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/handler/FakeApp.cpp")
foreach(name NetworkTestFixture FakeAppPeer RecordingTcpHandler RecordingUdpHandler)
    list(APPEND handler_support "${CMAKE_CURRENT_SOURCE_DIR}/network/${name}.cpp")
endforeach()
network_test(sync_handler_network_tests "" "" "" ${handler_network_tests} ${handler_support})
target_include_directories(sync_handler_network_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}/network")

set(handler_core_sources)
foreach(name SyncHandler SyncConnection SyncConnectionLink SyncLanIOHandler SyncSettingsTable
             SyncQuestionService SyncDeviceInfo SyncAccountInfo SyncPortConfig
             SyncTransportSink)
    list(APPEND handler_core_sources "${CMAKE_SOURCE_DIR}/sync/core/${name}.cpp")
endforeach()
network_test(sync_handler_network_asan_tests "asan."
    "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer"
    "ASAN_OPTIONS=detect_leaks=1"
    ${handler_network_tests} ${handler_support} ${handler_core_sources})
target_include_directories(sync_handler_network_asan_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}/network")
