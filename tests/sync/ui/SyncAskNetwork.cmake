# The question window with the network handler and a fake app over TCP. Like the handler's
# own network tests these run only inside a private network namespace (scripts/lib/netns-run
# through network_test of the network side's transport tests).
if(NOT COMMAND network_test)
    return()
endif()
set(netns_run "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run")
network_test(sync_ui_network_tests "" "" ""
    "${CMAKE_CURRENT_SOURCE_DIR}/network/SyncAskNetworkTest.cpp" ${sync_ui_support})
target_include_directories(sync_ui_network_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/network")
target_link_libraries(sync_ui_network_tests PRIVATE sync_ui Qt6::Test)
