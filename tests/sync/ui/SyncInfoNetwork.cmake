# The information window's times with the network handler's debug level. The handler runs
# only inside a private network namespace (network_test of the network side's transport tests).
if(NOT COMMAND network_test OR NOT TARGET sync_storages OR NOT TARGET checklists_model)
    return()
endif()
set(netns_run "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run")
network_test(sync_info_network_tests "" "" ""
    "${CMAKE_CURRENT_SOURCE_DIR}/SyncInfoDebugTimes.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/SyncFindSupport.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/storages/PellixTestDatabases.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/storages/PellixComparison.cpp")
target_include_directories(sync_info_network_tests
    PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/storages")
target_link_libraries(sync_info_network_tests
    PRIVATE sync_ui sync_storages checklists_model Qt6::Test)
