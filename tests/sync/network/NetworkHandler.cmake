# Tests that start the network handler with its listeners: like the transport's tests they
# run only inside a private network namespace (scripts/lib/netns-run, through the
# network_test function of the transport folder), because the discovery listener joins its
# multicast group on whatever network it finds. A second program compiles the handler's
# sources in under the address and undefined-behaviour sanitizers.
file(GLOB handler_network_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/handler/*Test.cpp")
# Runs over the network need the checklist storages: a program of their own.
set(handler_run_tests ${handler_network_tests})
list(FILTER handler_run_tests INCLUDE REGEX "/SyncRun[^/]*Test\\.cpp$")
list(FILTER handler_network_tests EXCLUDE REGEX "/SyncRun[^/]*Test\\.cpp$")
if(NOT handler_network_tests OR NOT COMMAND network_test)
    return()
endif()
# The runner that network_test puts in front of every listing and test run.
set(netns_run "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run")
set(handler_support "${CMAKE_CURRENT_SOURCE_DIR}/SocketLinkSupport.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/FakeAppFilesSupport.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/handler/FakeApp.cpp")
foreach(name NetworkTestFixture FakeAppPeer RecordingTcpHandler RecordingUdpHandler)
    list(APPEND handler_support "${CMAKE_CURRENT_SOURCE_DIR}/transport/${name}.cpp")
endforeach()
network_test(sync_handler_network_tests "" "" "" ${handler_network_tests} ${handler_support})
target_include_directories(sync_handler_network_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}/transport")

set(handler_sources "${CMAKE_SOURCE_DIR}/sync/core/SyncAccountInfo.cpp")
foreach(name SyncHandler SyncConnection SyncConnectionLink SyncLanIOHandler SyncSettingsTable
             SyncQuestionService SyncDeviceInfo SyncPortConfig SyncTransportSink)
    list(APPEND handler_sources "${CMAKE_SOURCE_DIR}/sync/network/${name}.cpp")
endforeach()
network_test(sync_handler_network_asan_tests "asan."
    "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer"
    "ASAN_OPTIONS=detect_leaks=1"
    ${handler_network_tests} ${handler_support} ${handler_sources})
target_include_directories(sync_handler_network_asan_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}/transport")

# A synchronisation run with the fake app over TCP, on the checklist storages and the run
# tests' comparison of both sides.
if(handler_run_tests AND TARGET sync_storages)
    set(storage_tests "${CMAKE_SOURCE_DIR}/tests/sync/storages")
    set(handler_run_support ${handler_support} "${storage_tests}/PellixComparison.cpp"
        "${storage_tests}/PellixTestDatabases.cpp" "${storage_tests}/SyncRunProbes.cpp"
        "${storage_tests}/BothWaysChanges.cpp" "${storage_tests}/RandomEdits.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/handler/NetworkSwitch.cpp")
    network_test(sync_run_network_tests "" "" "" ${handler_run_tests} ${handler_run_support})
    network_test(sync_run_network_asan_tests "asan."
        "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer"
        "ASAN_OPTIONS=detect_leaks=1"
        ${handler_run_tests} ${handler_run_support} ${handler_sources})
    foreach(target sync_run_network_tests sync_run_network_asan_tests)
        target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}"
            "${CMAKE_CURRENT_SOURCE_DIR}/transport" "${storage_tests}")
        target_link_libraries(${target} PRIVATE sync_storages checklists_model)
    endforeach()
endif()
