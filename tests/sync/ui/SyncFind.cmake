# The find page and the information window on comparison rows of the checklist storages: a
# real checklist database and app database compared in one tree.
if(NOT TARGET sync_storages OR NOT TARGET checklists_model)
    return()
endif()
set(sync_find_support
    "${CMAKE_SOURCE_DIR}/tests/sync/storages/PellixTestDatabases.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/storages/PellixComparison.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/SyncFindSupport.cpp")
zok_add_test(sync_find_tests
    LABELS sync ui
    SOURCES
        "${CMAKE_CURRENT_SOURCE_DIR}/SyncFindListTests.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/SyncInfoFormTests.cpp"
        ${sync_find_support}
    DEPENDS sync_ui sync_storages checklists_model Qt6::Test)
target_include_directories(sync_find_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/storages")
