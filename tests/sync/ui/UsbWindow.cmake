# The window with the library's USB device support over the in-memory Apple and Android
# devices (UsbWindow*.cpp): attaching, the hint, runs both ways. The window makes the network
# handler, so the program runs inside a private network namespace.
if(NOT COMMAND network_test OR NOT TARGET zok_fake_apple_device OR NOT TARGET zok_fake_droid)
    return()
endif()
set(usb_window_sources "${CMAKE_CURRENT_SOURCE_DIR}/UsbWindowRuns.cpp")
set(usb_window_storage_tests "${CMAKE_SOURCE_DIR}/tests/sync/storages")
network_test(sync_usb_window_tests "" "" "" ${usb_window_sources}
    "${CMAKE_SOURCE_DIR}/tests/sync/core/SyncCompareSupport.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/form/SyncFormSupport.cpp"
    "${usb_window_storage_tests}/PellixComparison.cpp"
    "${usb_window_storage_tests}/PellixTestDatabases.cpp"
    "${usb_window_storage_tests}/BothWaysChanges.cpp"
    "${usb_window_storage_tests}/SyncRunProbes.cpp")
target_include_directories(sync_usb_window_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/form"
    "${CMAKE_SOURCE_DIR}/tests/sync/core" "${usb_window_storage_tests}")
target_link_libraries(sync_usb_window_tests PRIVATE sync_library sync_ui sync_storages
    checklists_model zok_fake_apple_device zok_fake_droid Qt6::Test Qt6::Sql)
# The same under the address and undefined-behaviour sanitizers, with the window, its storage
# lists, the device units and the library's device support compiled in.
file(GLOB usb_window_asan_sources "${CMAKE_SOURCE_DIR}/sync/ui/SyncForm*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/SyncStorage*.cpp" "${CMAKE_SOURCE_DIR}/sync/devices/*.cpp")
list(APPEND usb_window_asan_sources "${CMAKE_SOURCE_DIR}/sync/ui/SyncTextProcess.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/SyncServerUsage.cpp" "${CMAKE_SOURCE_DIR}/sync/ui/SyncSortForm.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/SyncCopyKontForm.cpp" "${CMAKE_SOURCE_DIR}/sync/ui/SyncCopyRefs.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/SyncUsbHint.cpp" "${CMAKE_SOURCE_DIR}/sync/ui/SyncUSBInfo.cpp"
    "${CMAKE_SOURCE_DIR}/sync/library/LibraryDevices.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/FakeAppleDevice.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/FakeDroidDevice.cpp")
# The record compare of the window's compare page and the Dropbox sign-in.
file(GLOB usb_window_compare_sources "${CMAKE_SOURCE_DIR}/sync/ui/Compare*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/RecordCompare*.cpp"
    "${CMAKE_SOURCE_DIR}/sync/ui/DropBoxSignIn*.cpp")
list(APPEND usb_window_asan_sources ${usb_window_compare_sources})
network_test(sync_usb_window_asan_tests "asan."
    "-fsanitize=address,undefined;-fno-sanitize-recover=undefined;-fno-omit-frame-pointer"
    "ASAN_OPTIONS=detect_leaks=1" ${usb_window_sources} ${usb_window_asan_sources}
    "${CMAKE_SOURCE_DIR}/tests/sync/core/SyncCompareSupport.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/form/SyncFormSupport.cpp"
    "${usb_window_storage_tests}/PellixComparison.cpp"
    "${usb_window_storage_tests}/PellixTestDatabases.cpp"
    "${usb_window_storage_tests}/BothWaysChanges.cpp"
    "${usb_window_storage_tests}/SyncRunProbes.cpp")
target_include_directories(sync_usb_window_asan_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/form"
    "${CMAKE_SOURCE_DIR}/tests/sync/core" "${usb_window_storage_tests}"
    "${CMAKE_BINARY_DIR}/sync/ui/generated")
target_link_libraries(sync_usb_window_asan_tests PRIVATE sync_library sync_ui sync_storages
    checklists_model zok_fake_apple_device zok_fake_droid Qt6::Test Qt6::Sql)
# The helper program over the in-memory device library with the test's app folder, as
# "Pomlink" in a folder of its own, where the tests' helper handler starts it.
if(TARGET applehelper)
    add_executable(UsbWindowFakePomlink ${CMAKE_CURRENT_SOURCE_DIR}/UsbWindowFakePomlink.cpp)
    set_target_properties(UsbWindowFakePomlink PROPERTIES OUTPUT_NAME Pomlink
        RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/usb-window-pomlink")
    target_compile_options(UsbWindowFakePomlink PRIVATE ${ZOK_WARNINGS})
    target_link_libraries(UsbWindowFakePomlink PRIVATE applehelper zok_fake_apple_device)
    foreach(target sync_usb_window_tests sync_usb_window_asan_tests)
        add_dependencies(${target} UsbWindowFakePomlink)
        target_compile_definitions(${target} PRIVATE
            ZOK_USB_WINDOW_POMLINK_FOLDER="${CMAKE_BINARY_DIR}/tests/usb-window-pomlink")
    endforeach()
endif()
# And under the thread sanitizer: device events from the device libraries' threads, the run's
# thread and the window. Calls that Qt delivers across threads are not reported (the
# suppressions of the Android handler's thread program).
network_test(sync_usb_window_tsan_tests "tsan."
    "-fsanitize=thread;-fno-omit-frame-pointer"
    "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 die_after_fork=0"
    ${usb_window_sources} ${usb_window_asan_sources}
    "${CMAKE_CURRENT_SOURCE_DIR}/UsbWindowTsanOptions.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/core/SyncCompareSupport.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/form/SyncFormSupport.cpp"
    "${usb_window_storage_tests}/PellixComparison.cpp"
    "${usb_window_storage_tests}/PellixTestDatabases.cpp"
    "${usb_window_storage_tests}/BothWaysChanges.cpp"
    "${usb_window_storage_tests}/SyncRunProbes.cpp")
target_include_directories(sync_usb_window_tsan_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/form"
    "${CMAKE_SOURCE_DIR}/tests/sync/core" "${usb_window_storage_tests}"
    "${CMAKE_BINARY_DIR}/sync/ui/generated")
target_link_libraries(sync_usb_window_tsan_tests PRIVATE sync_library sync_ui sync_storages
    checklists_model zok_fake_apple_device zok_fake_droid Qt6::Test Qt6::Sql)
if(TARGET UsbWindowFakePomlink)
    add_dependencies(sync_usb_window_tsan_tests UsbWindowFakePomlink)
    target_compile_definitions(sync_usb_window_tsan_tests PRIVATE
        ZOK_USB_WINDOW_POMLINK_FOLDER="${CMAKE_BINARY_DIR}/tests/usb-window-pomlink")
endif()
