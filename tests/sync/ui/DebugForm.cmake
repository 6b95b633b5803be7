# The developer window: its event log, the log export, the device-log fetch and the database
# browser on real SQLite files (and on the test script's MariaDB server).
if(NOT TARGET sync_storages)
    return()
endif()
zok_add_test(sync_debug_form_tests
    LABELS sync ui
    SOURCES
        "${CMAKE_CURRENT_SOURCE_DIR}/debug/DebugFormSupport.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/debug/DebugLogTests.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/debug/DebugDeviceLogTests.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/debug/DbBrowserTests.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/debug/GuidRepairTests.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/debug/FileStreamTests.cpp"
        "${CMAKE_SOURCE_DIR}/tests/sync/storages/PellixTestDatabases.cpp"
        "${CMAKE_SOURCE_DIR}/tests/sync/library/LibraryWindowsLateFormTest.cpp"
    DEPENDS sync_ui sync_storages checklists_model Qt6::Test)
target_include_directories(sync_debug_form_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/storages")
target_compile_definitions(sync_debug_form_tests PRIVATE
    DEBUG_FORM_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/debug/fixtures")
