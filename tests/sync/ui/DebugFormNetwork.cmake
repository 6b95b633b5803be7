# The developer window as the network handler's log sink. Every start of the handler runs
# only inside a private network namespace (network_test of the network side's transport tests).
if(NOT COMMAND network_test)
    return()
endif()
set(netns_run "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run")
network_test(sync_debug_form_network_tests "" "" ""
    "${CMAKE_CURRENT_SOURCE_DIR}/network/DebugHandlerLogTest.cpp")
target_link_libraries(sync_debug_form_network_tests PRIVATE sync_ui Qt6::Test)
if(NOT TARGET sync_storages)
    return()
endif()

# The device-log fetch from the fake app of the network side's tests, granted over TCP.
set(network_tests "${CMAKE_SOURCE_DIR}/tests/sync/network")
set(storage_tests "${CMAKE_SOURCE_DIR}/tests/sync/storages")
set(device_log_network_sources
    "${CMAKE_CURRENT_SOURCE_DIR}/network/DebugDeviceLogNetworkTest.cpp"
    "${network_tests}/SocketLinkSupport.cpp" "${network_tests}/FakeAppFilesSupport.cpp"
    "${network_tests}/handler/FakeApp.cpp" "${network_tests}/transport/NetworkTestFixture.cpp"
    "${network_tests}/transport/FakeAppPeer.cpp"
    "${network_tests}/transport/RecordingTcpHandler.cpp"
    "${network_tests}/transport/RecordingUdpHandler.cpp"
    "${network_tests}/handler/NetworkSwitch.cpp"
    "${storage_tests}/PellixComparison.cpp" "${storage_tests}/PellixTestDatabases.cpp"
    "${storage_tests}/SyncRunProbes.cpp")
network_test(sync_debug_form_device_network_tests "" "" "" ${device_log_network_sources})
# Once more under the address and undefined-behaviour sanitizers, with the window's fetch and
# the connection's request path compiled in so that they carry the instrumentation.
set(device_log_instrumented)
foreach(name DebugForm DebugFormTools DebugFormGuid DebugFormFileStream GuidRepair
             FileStreamSetup DebugLogModel DebugLogExport DbBrowser SyncLogThread)
    list(APPEND device_log_instrumented "${CMAKE_SOURCE_DIR}/sync/ui/${name}.cpp")
endforeach()
foreach(name SyncHandler SyncConnection SyncConnectionLink SyncLanIOHandler SyncTransportSink)
    list(APPEND device_log_instrumented "${CMAKE_SOURCE_DIR}/sync/network/${name}.cpp")
endforeach()
list(APPEND device_log_instrumented "${CMAKE_SOURCE_DIR}/sync/core/SyncSQLiteStorage.cpp")
network_test(sync_debug_form_device_network_asan_tests "asan."
    "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer"
    "ASAN_OPTIONS=detect_leaks=1"
    ${device_log_network_sources} ${device_log_instrumented})
foreach(target sync_debug_form_device_network_tests sync_debug_form_device_network_asan_tests)
    target_include_directories(${target} PRIVATE "${network_tests}" "${network_tests}/handler"
        "${network_tests}/transport" "${storage_tests}")
    target_link_libraries(${target} PRIVATE sync_ui sync_storages checklists_model Qt6::Test)
endforeach()
