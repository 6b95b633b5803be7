# The record compare on the diary's databases (the host's main database and an app database in
# a backup folder): the panel alone, and the window's compare page driven offscreen. The window
# makes the network handler, so the programs run inside a private network namespace; the second
# compiles the compare, the window and its storage lists in under the address and
# undefined-behaviour sanitizers.
if(NOT COMMAND network_test OR NOT TARGET sync_diary)
    return()
endif()
set(netns_run "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run")
file(GLOB record_compare_sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/RecordComparePanelTest.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/RecordCompareWindowTest.cpp")
list(APPEND record_compare_sources "${CMAKE_SOURCE_DIR}/tests/sync/diary/VarnokTestDatabases.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/form/SyncFormSupport.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/core/SyncCompareSupport.cpp")
file(GLOB record_compare_asan_sources "${CMAKE_SOURCE_DIR}/sync/ui/RecordCompare*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/Compare*.cpp" "${CMAKE_SOURCE_DIR}/sync/ui/SyncForm*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/DropBoxSignIn*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/SyncStorage*.cpp" "${CMAKE_SOURCE_DIR}/sync/devices/*.cpp")
list(APPEND record_compare_asan_sources "${CMAKE_SOURCE_DIR}/sync/ui/SyncTextProcess.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/SyncServerUsage.cpp" "${CMAKE_SOURCE_DIR}/sync/ui/SyncSortForm.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/SyncCopyKontForm.cpp" "${CMAKE_SOURCE_DIR}/sync/ui/SyncCopyRefs.cpp")
network_test(sync_record_compare_tests "" "" "" ${record_compare_sources})
network_test(sync_record_compare_asan_tests "asan."
    "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer"
    "ASAN_OPTIONS=detect_leaks=1" ${record_compare_sources} ${record_compare_asan_sources})
foreach(target sync_record_compare_tests sync_record_compare_asan_tests)
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/diary"
        "${CMAKE_CURRENT_SOURCE_DIR}/form" "${CMAKE_SOURCE_DIR}/tests/sync/core"
        "${CMAKE_BINARY_DIR}/sync/ui/generated")
    target_link_libraries(${target} PRIVATE sync_ui sync_diary Qt6::Test Qt6::Sql)
endforeach()
