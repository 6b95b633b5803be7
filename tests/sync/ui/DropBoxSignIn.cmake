# The Dropbox sign-in window (DropBoxSignIn*.cpp) against the fake service of the client's
# tests, on 127.0.0.1, the test playing the user's browser. The second program compiles the
# window, the client and the listener in under the address and undefined-behaviour sanitizers.
if(NOT COMMAND network_test OR NOT TARGET sync_ui)
    return()
endif()
set(signin_fake "${CMAKE_SOURCE_DIR}/tests/sync/dropbox")
file(GLOB signin_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/DropBoxSignIn*.cpp")
set(signin_support "${signin_fake}/FakeDropbox.cpp" "${signin_fake}/RawServer.cpp")
network_test(sync_dropbox_signin_tests "" "" "" ${signin_tests} ${signin_support})
file(GLOB signin_asan_sources "${CMAKE_SOURCE_DIR}/sync/ui/DropBoxSignIn*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/devices/SyncDropBox*.cpp")
list(APPEND signin_asan_sources "${CMAKE_SOURCE_DIR}/sync/network/HttpLibListener.cpp"
    "${CMAKE_SOURCE_DIR}/sync/network/HttpLibClient.cpp"
    "${CMAKE_SOURCE_DIR}/sync/network/HttpClient.cpp")
network_test(sync_dropbox_signin_asan_tests "asan."
    "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer"
    "ASAN_OPTIONS=detect_leaks=1:max_allocation_size_mb=256" ${signin_tests} ${signin_support}
    ${signin_asan_sources})
foreach(target sync_dropbox_signin_tests sync_dropbox_signin_asan_tests)
    target_include_directories(${target} PRIVATE "${signin_fake}")
    target_link_libraries(${target} PRIVATE sync_ui Qt6::Test Qt6::Network)
endforeach()
