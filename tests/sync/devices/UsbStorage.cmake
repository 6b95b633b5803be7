# The file access to apps on USB devices (Apple phones, Android phones and drives) and the
# app-database storages over it, on the in-memory devices.
zok_add_test(sync_usb_storage_tests
    LABELS sync
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/UsbStorageAppleTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UsbStorageDroidTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UsbStorageLoadTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/UsbDevicePathTest.cpp
    DEPENDS sync_devices sync_diary sync_storages zok_fake_apple_device zok_fake_droid)
# The handlers under the address and undefined-behaviour sanitizers and under the thread
# sanitizer: hostile paths, disconnections during transfers and from another thread. Their
# sources and the Android unit's are compiled into the tests for the instrumentation.
set(usb_storage_sanitized_sources
    ${CMAKE_CURRENT_LIST_DIR}/UsbStorageAppleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UsbStorageDroidTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UsbDevicePathTest.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/SyncUSBIOHandler.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/SyncAppleIOHandler.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/SyncDroidIOHandler.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/DroidDevice.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/DroidHandler.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/DroidBackends.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/DriveVolume.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/MtpDevice.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/FakeDroidDevice.cpp)
zok_add_test(sync_usb_storage_sanitized_tests
    LABELS sync
    SOURCES ${usb_storage_sanitized_sources}
    DEPENDS sync_devices zok_fake_apple_device)
target_compile_options(sync_usb_storage_sanitized_tests PRIVATE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(sync_usb_storage_sanitized_tests PRIVATE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
zok_add_test(sync_usb_storage_thread_tests
    LABELS sync
    SOURCES ${usb_storage_sanitized_sources} ${CMAKE_CURRENT_LIST_DIR}/DroidTsanOptions.cpp
    DEPENDS sync_devices zok_fake_apple_device)
target_compile_options(sync_usb_storage_thread_tests PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
target_link_options(sync_usb_storage_thread_tests PRIVATE -fsanitize=thread)
