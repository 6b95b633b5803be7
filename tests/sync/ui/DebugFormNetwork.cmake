# The developer window as the network handler's log sink. Every start of the handler runs
# only inside a private network namespace (network_test of the core's network tests).
if(NOT COMMAND network_test)
    return()
endif()
set(netns_run "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run")
network_test(sync_debug_form_network_tests "" "" ""
    "${CMAKE_CURRENT_SOURCE_DIR}/network/DebugHandlerLogTest.cpp")
target_link_libraries(sync_debug_form_network_tests PRIVATE sync_ui Qt6::Test)
