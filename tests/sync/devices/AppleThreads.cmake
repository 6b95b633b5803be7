# The Apple handler's device table under the thread sanitizer: the handler, the device access
# and the in-memory device are compiled into the test so that they carry the instrumentation;
# any unguarded access to the table while the library's thread changes it ends the test with
# a report.
set(apple_tsan -fsanitize=thread -fno-omit-frame-pointer)
file(GLOB apple_thread_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/sync/devices/Apple*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/devices/PropertyList*.cpp")
zok_add_test(sync_devices_thread_tests
    LABELS sync
    SOURCES
        ${CMAKE_CURRENT_SOURCE_DIR}/AppleDeviceTableThreadsTest.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/AppleHelperLinkTransferTest.cpp
        ${apple_thread_sources}
        ${CMAKE_SOURCE_DIR}/tests/support/FakeAppleDevice.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/DroidTsanOptions.cpp
    DEPENDS sync_devices)
target_compile_options(sync_devices_thread_tests PRIVATE ${apple_tsan})
target_link_options(sync_devices_thread_tests PRIVATE ${apple_tsan})
