# The synchronisation window on real storages (tests in form/). The window makes the network
# handler, so the programs run inside a private network namespace (network_test of the
# transport's tests); the second compiles the window and its storage lists in under the
# address and undefined-behaviour sanitizers.
if(NOT COMMAND network_test)
    return()
endif()
set(netns_run "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run")
file(GLOB form_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/form/*.cpp")
list(APPEND form_sources "${CMAKE_SOURCE_DIR}/tests/sync/core/SyncCompareSupport.cpp")
file(GLOB form_window_sources "${CMAKE_SOURCE_DIR}/sync/ui/SyncForm*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/SyncStorage*.cpp" "${CMAKE_SOURCE_DIR}/sync/devices/*.cpp")
# The developer window that the window opens brings in the diary tools it opens.
list(APPEND form_window_sources "${CMAKE_SOURCE_DIR}/sync/ui/SyncTextProcess.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/SyncServerUsage.cpp" "${CMAKE_SOURCE_DIR}/sync/ui/SyncSortForm.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/SyncCopyKontForm.cpp" "${CMAKE_SOURCE_DIR}/sync/ui/SyncCopyRefs.cpp")
# And the record compare of its compare page and the Dropbox sign-in it opens.
file(GLOB form_compare_sources "${CMAKE_SOURCE_DIR}/sync/ui/Compare*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/RecordCompare*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/DropBoxSignIn*.cpp")
list(APPEND form_window_sources ${form_compare_sources})
network_test(sync_ui_form_tests "" "" "" ${form_sources})
network_test(sync_ui_form_asan_tests "asan."
    "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer"
    "ASAN_OPTIONS=detect_leaks=1" ${form_sources} ${form_window_sources})
# The checklist storages' test databases for the runs from the window.
set(storage_tests "${CMAKE_SOURCE_DIR}/tests/sync/storages")
foreach(target sync_ui_form_tests sync_ui_form_asan_tests)
    target_sources(${target} PRIVATE "${storage_tests}/PellixComparison.cpp"
        "${storage_tests}/PellixTestDatabases.cpp" "${storage_tests}/BothWaysChanges.cpp"
        "${storage_tests}/SyncRunProbes.cpp")
    target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/form"
        "${CMAKE_SOURCE_DIR}/tests/sync/core" "${storage_tests}")
    target_link_libraries(${target} PRIVATE sync_ui sync_storages checklists_model Qt6::Test Qt6::Sql)
endforeach()
target_include_directories(sync_ui_form_asan_tests PRIVATE "${CMAKE_BINARY_DIR}/sync/ui/generated")
# Adding a Dropbox account signs in at the fake service of the client's tests.
foreach(target sync_ui_form_tests sync_ui_form_asan_tests)
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/dropbox/FakeDropbox.cpp"
        "${CMAKE_SOURCE_DIR}/tests/sync/dropbox/RawServer.cpp")
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/dropbox"
        "${CMAKE_SOURCE_DIR}/tests/sync/ui")
endforeach()
# The stored Dropbox accounts' storages in the window.
foreach(target sync_ui_form_tests sync_ui_form_asan_tests)
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/diary/DropBoxStorageWindowTest.cpp")
endforeach()
