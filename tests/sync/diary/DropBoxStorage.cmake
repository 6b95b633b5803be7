# The Dropbox storage against the Dropbox client tests' fake service on 127.0.0.1, inside a
# private network namespace (scripts/lib/netns-run): once on the libraries, once with the
# diary's sources, the cloud client and its HTTP layer compiled in under the address and
# undefined-behaviour sanitizers.
if(NOT TARGET sync_devices)
    return()
endif()
set(dropbox_storage_netns "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run")
set(dropbox_storage_cases DropBoxStorageTest.cpp DropBoxStorageRunTest.cpp
    DropBoxStorageAccountsTest.cpp)
set(dropbox_storage_support VarnokTestDatabases.cpp
    ${CMAKE_SOURCE_DIR}/tests/sync/dropbox/FakeDropbox.cpp
    ${CMAKE_SOURCE_DIR}/tests/sync/dropbox/RawServer.cpp)

function(dropbox_storage_test name prefix flags environment)
    add_executable(${name} ${ARGN})
    set_target_properties(${name} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests"
        CROSSCOMPILING_EMULATOR "${dropbox_storage_netns}")
    target_include_directories(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}"
        "${CMAKE_SOURCE_DIR}/tests/sync/dropbox")
    target_compile_options(${name} PRIVATE ${ZOK_WARNINGS} ${flags})
    target_link_options(${name} PRIVATE ${flags})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock zok_test_main)
    zok_use_pch(${name} TEST)
    gtest_discover_tests(${name}
        TEST_PREFIX "${prefix}"
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS sync TIMEOUT 600 ENVIRONMENT "${environment}")
endfunction()

dropbox_storage_test(sync_dropbox_storage_tests "" "" ""
    ${dropbox_storage_cases} ${dropbox_storage_support})
target_link_libraries(sync_dropbox_storage_tests PRIVATE sync_diary sync_network)

file(GLOB dropbox_storage_asan_sources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/sync/diary/*.cpp" "${CMAKE_SOURCE_DIR}/sync/devices/SyncDropBox*.cpp")
list(APPEND dropbox_storage_asan_sources
    "${CMAKE_SOURCE_DIR}/sync/core/SQLite3Database.cpp"
    "${CMAKE_SOURCE_DIR}/sync/core/SQLite3Statement.cpp"
    "${CMAKE_SOURCE_DIR}/sync/core/AccountSecret.cpp"
    "${CMAKE_SOURCE_DIR}/sync/core/SyncAccountInfo.cpp"
    "${CMAKE_SOURCE_DIR}/sync/network/SyncSettingsTable.cpp"
    "${CMAKE_SOURCE_DIR}/sync/network/HttpClient.cpp"
    "${CMAKE_SOURCE_DIR}/sync/network/HttpLibClient.cpp")
dropbox_storage_test(sync_dropbox_storage_asan_tests "asan."
    "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer"
    "ASAN_OPTIONS=detect_leaks=1:max_allocation_size_mb=256"
    ${dropbox_storage_cases} ${dropbox_storage_support} ${dropbox_storage_asan_sources})
target_link_libraries(sync_dropbox_storage_asan_tests PRIVATE sync_storages sync_devices
    sync_network platform_richtext)
