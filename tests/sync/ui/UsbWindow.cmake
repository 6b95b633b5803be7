# The window with the library's USB device support over the in-memory Apple and Android
# devices (UsbWindow*.cpp): attaching, the hint, runs both ways. The window makes the network
# handler, so the program runs inside a private network namespace.
if(NOT COMMAND network_test OR NOT TARGET zok_fake_apple_device OR NOT TARGET zok_fake_droid)
    return()
endif()
file(GLOB usb_window_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/UsbWindow*.cpp")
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
