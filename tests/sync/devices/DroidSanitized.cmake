# The Android device unit under the address and undefined-behaviour sanitizers (hostile
# devices: names that leave their folder, links on a drive, lying sizes, short reads, loops)
# and the handler's scan thread under the thread sanitizer (stops during hand-overs to the
# main thread, media events from another thread). The unit's sources are compiled into the
# tests so that they carry the instrumentation.
set(droid_sanitized_sources
    ${CMAKE_CURRENT_LIST_DIR}/DroidDeviceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DriveVolumeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DroidHandlerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MtpDeviceTest.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/MtpDevice.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/FakeDroidDevice.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/DroidDevice.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/DroidHandler.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/DroidBackends.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/DriveVolume.cpp
    ${CMAKE_SOURCE_DIR}/sync/devices/MountInfo.cpp)
set(droid_asan -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
zok_add_test(sync_droid_sanitized_tests
    LABELS sync
    SOURCES ${droid_sanitized_sources}
    DEPENDS sync_devices)
target_compile_options(sync_droid_sanitized_tests PRIVATE ${droid_asan})
target_link_options(sync_droid_sanitized_tests PRIVATE ${droid_asan})

set(droid_tsan -fsanitize=thread -fno-omit-frame-pointer)
zok_add_test(sync_droid_thread_tests
    LABELS sync
    SOURCES ${droid_sanitized_sources} ${CMAKE_CURRENT_LIST_DIR}/DroidTsanOptions.cpp
    DEPENDS sync_devices)
target_compile_options(sync_droid_thread_tests PRIVATE ${droid_tsan})
target_link_options(sync_droid_thread_tests PRIVATE ${droid_tsan})
