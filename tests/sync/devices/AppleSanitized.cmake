# The Apple device access under the address, leak and undefined-behaviour sanitizers: its
# sources and the in-memory device are compiled into the test so that they carry the
# instrumentation; whatever the device library hands out must be freed again (leak checking
# is on, see LeakCheckOptions.cpp).
set(apple_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
file(GLOB apple_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/sync/devices/Apple*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/devices/PropertyList*.cpp")
file(GLOB apple_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Apple*Test.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/PropertyList*Test.cpp")
# The helper link's tests start helper programs: inside a private network namespace.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run")
zok_add_test(sync_devices_sanitized_tests
    LABELS sync
    SOURCES
        ${apple_tests}
        ${apple_sources}
        ${CMAKE_SOURCE_DIR}/tests/support/FakeAppleDevice.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/LeakCheckOptions.cpp
    DEPENDS sync_devices)
unset(CMAKE_CROSSCOMPILING_EMULATOR)
target_compile_options(sync_devices_sanitized_tests PRIVATE ${apple_sanitize})
target_link_options(sync_devices_sanitized_tests PRIVATE ${apple_sanitize})
