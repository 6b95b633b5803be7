# The developer window's event log, device-log thread and database browser under the address
# and undefined-behaviour sanitizers; their sources are compiled into the test so that they
# carry the instrumentation.
if(NOT TARGET sync_storages)
    return()
endif()
set(debug_form_sanitized_sources
    "${CMAKE_CURRENT_SOURCE_DIR}/debug/DebugFormSupport.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/debug/DebugLogTests.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/debug/DebugDeviceLogTests.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/debug/DbBrowserTests.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/debug/GuidRepairTests.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/debug/FileStreamTests.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/storages/PellixTestDatabases.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/library/LibraryWindowsLateFormTest.cpp")
foreach(name DebugForm DebugFormTools DebugFormGuid DebugFormFileStream GuidRepair FileStreamSetup DebugLogModel DebugLogExport DbBrowser SyncLogThread)
    list(APPEND debug_form_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/ui/${name}.cpp")
endforeach()
set(debug_form_asan -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_debug_form_sanitized_tests
    LABELS sync ui
    SOURCES ${debug_form_sanitized_sources}
    DEPENDS sync_ui sync_storages checklists_model Qt6::Test)
target_include_directories(sync_debug_form_sanitized_tests
    PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/storages")
target_compile_definitions(sync_debug_form_sanitized_tests PRIVATE
    DEBUG_FORM_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/debug/fixtures")
target_compile_options(sync_debug_form_sanitized_tests PRIVATE ${debug_form_asan})
target_link_options(sync_debug_form_sanitized_tests PRIVATE ${debug_form_asan})
