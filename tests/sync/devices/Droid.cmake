# Android devices and drives: path items, devices and bundles over the in-memory device, the
# drive backend on temporary folders, the handler and its scan thread.
zok_add_test(sync_droid_tests
    LABELS sync
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/DroidDeviceTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DriveVolumeTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/DroidHandlerTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/MtpDeviceTest.cpp
    DEPENDS sync_devices zok_fake_droid)
