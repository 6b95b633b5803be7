# The synchronisation-server records, the server client against a server played on
# 127.0.0.1 (plain and HTTPS with a test certificate authority) and the server page.
set(sync_server_support "${CMAKE_CURRENT_SOURCE_DIR}/server/ServerTestSupport.cpp")
set(sync_server_test_sources
    "${CMAKE_CURRENT_SOURCE_DIR}/server/RecordsTest.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/server/HandlerTest.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/server/PanelTest.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/server/HttpRedirectTest.cpp"
    ${sync_server_support})
zok_add_test(sync_server_tests
    LABELS sync ui
    SOURCES ${sync_server_test_sources}
    DEPENDS sync_ui Qt6::Test)

# The same tests, and record streams cut at every byte and with falsified counts, under the
# address and undefined-behaviour sanitizers: the client's requests on worker threads, the
# page freed while a check runs. The records', the client's, the page's and the stream
# reader's sources are compiled into the test so that they carry the instrumentation.
set(sync_server_sanitized_sources
    "${CMAKE_CURRENT_SOURCE_DIR}/server/sanitized/ServerStreamCutTest.cpp"
    ${sync_server_test_sources})
foreach(name ProgrammConfig ServerConfig DeviceConfig ServerConfigHandler ServerHttpSettings
        ServerPanel ServerPanelHost ServerPin ServerButtonEdit)
    list(APPEND sync_server_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/ui/${name}.cpp")
endforeach()
foreach(name TaggedReader TaggedWriter StreamPrimitives)
    list(APPEND sync_server_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/core/${name}.cpp")
endforeach()
foreach(name HttpClient HttpLibClient)
    list(APPEND sync_server_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/network/${name}.cpp")
endforeach()
set(sync_server_asan -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
# As zok_add_test, with the test names prefixed "asan." so that both runs stay apart in ctest.
add_executable(sync_server_sanitized_tests ${sync_server_sanitized_sources})
set_target_properties(sync_server_sanitized_tests
    PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(sync_server_sanitized_tests PRIVATE ${ZOK_WARNINGS} ${sync_server_asan})
target_link_options(sync_server_sanitized_tests PRIVATE ${sync_server_asan})
target_link_libraries(sync_server_sanitized_tests
    PRIVATE sync_ui Qt6::Test GTest::gtest GTest::gmock zok_test_main)
zok_use_pch(sync_server_sanitized_tests TEST)
gtest_discover_tests(sync_server_sanitized_tests
    TEST_PREFIX "asan."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS sync LABELS ui TIMEOUT 600)

# The page inside the real synchronisation window. The window starts the network handler, so
# these run inside a private network namespace, as the window's own tests do; the second
# program compiles the window, its storage lists and the server page in under the address and
# undefined-behaviour sanitizers (the window destroyed while a check runs).
if(COMMAND network_test)
    set(sync_server_window_sources
        "${CMAKE_CURRENT_SOURCE_DIR}/server/window/ServerWindowTest.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/form/SyncFormSupport.cpp"
        "${CMAKE_SOURCE_DIR}/tests/sync/core/SyncCompareSupport.cpp"
        ${sync_server_support})
    file(GLOB sync_server_window_ui "${CMAKE_SOURCE_DIR}/sync/ui/SyncForm*.cpp"
        "${CMAKE_SOURCE_DIR}/sync/ui/SyncStorage*.cpp" "${CMAKE_SOURCE_DIR}/sync/devices/*.cpp")
    # The developer window that the window opens brings in the diary tools it opens.
    foreach(name ServerConfigHandler ServerPanel ServerPanelHost ServerPin ServerButtonEdit
            SyncSortForm SyncCopyKontForm SyncCopyRefs)
        list(APPEND sync_server_window_ui "${CMAKE_SOURCE_DIR}/sync/ui/${name}.cpp")
    endforeach()
    # And the record compare of the window's compare page and the Dropbox sign-in.
    file(GLOB sync_server_window_compare "${CMAKE_SOURCE_DIR}/sync/ui/Compare*.cpp"
        "${CMAKE_SOURCE_DIR}/sync/ui/RecordCompare*.cpp"
        "${CMAKE_SOURCE_DIR}/sync/ui/DropBoxSignIn*.cpp")
    list(APPEND sync_server_window_ui ${sync_server_window_compare})
    network_test(sync_server_window_tests "" "" "" ${sync_server_window_sources})
    network_test(sync_server_window_asan_tests "asan."
        "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer"
        "ASAN_OPTIONS=detect_leaks=1" ${sync_server_window_sources} ${sync_server_window_ui})
    foreach(target sync_server_window_tests sync_server_window_asan_tests)
        target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/server"
            "${CMAKE_CURRENT_SOURCE_DIR}/form" "${CMAKE_SOURCE_DIR}/tests/sync/core")
        target_link_libraries(${target} PRIVATE sync_ui Qt6::Test)
    endforeach()
    target_include_directories(sync_server_window_asan_tests
        PRIVATE "${CMAKE_BINARY_DIR}/sync/ui/generated")
endif()
