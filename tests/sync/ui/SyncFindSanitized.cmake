# The find page and the information window under the address and undefined-behaviour
# sanitizers, with a load that frees the rows they were filled from. Their sources are
# compiled into the test so that they carry the instrumentation.
if(NOT TARGET sync_storages OR NOT TARGET checklists_model)
    return()
endif()
set(sync_find_sanitized_sources
    "${CMAKE_CURRENT_SOURCE_DIR}/SyncFindFreeTests.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/SyncFindSupport.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/storages/PellixTestDatabases.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/storages/PellixComparison.cpp")
foreach(name SyncFindPage SyncFindModel SyncInfoForm SyncInfoTimes SyncInfoLabel)
    list(APPEND sync_find_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/ui/${name}.cpp")
endforeach()
set(sync_find_asan -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_find_sanitized_tests
    LABELS sync ui
    SOURCES ${sync_find_sanitized_sources}
    DEPENDS sync_ui sync_storages checklists_model Qt6::Test)
target_include_directories(sync_find_sanitized_tests
    PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/storages")
target_compile_options(sync_find_sanitized_tests PRIVATE ${sync_find_asan})
target_link_options(sync_find_sanitized_tests PRIVATE ${sync_find_asan})
