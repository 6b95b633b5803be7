# The developer window as the network handler's log sink. Every start of the handler runs
# only inside a private network namespace (network_test of the core's network tests).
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

# The device-log fetch from the fake app of the core's network tests, granted over TCP.
set(core_tests "${CMAKE_SOURCE_DIR}/tests/sync/core")
set(storage_tests "${CMAKE_SOURCE_DIR}/tests/sync/storages")
network_test(sync_debug_form_device_network_tests "" "" ""
    "${CMAKE_CURRENT_SOURCE_DIR}/network/DebugDeviceLogNetworkTest.cpp"
    "${core_tests}/SocketLinkSupport.cpp" "${core_tests}/FakeAppFilesSupport.cpp"
    "${core_tests}/handler/FakeApp.cpp" "${core_tests}/network/NetworkTestFixture.cpp"
    "${core_tests}/network/FakeAppPeer.cpp" "${core_tests}/network/RecordingTcpHandler.cpp"
    "${core_tests}/network/RecordingUdpHandler.cpp" "${core_tests}/handler/NetworkSwitch.cpp"
    "${storage_tests}/PellixComparison.cpp" "${storage_tests}/PellixTestDatabases.cpp"
    "${storage_tests}/SyncRunProbes.cpp")
target_include_directories(sync_debug_form_device_network_tests PRIVATE "${core_tests}"
    "${core_tests}/handler" "${core_tests}/network" "${storage_tests}")
target_link_libraries(sync_debug_form_device_network_tests PRIVATE sync_ui sync_storages checklists_model
    Qt6::Test)
