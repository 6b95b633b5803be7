# The real host and app databases that the checklist record tests (and later the storage
# tests) work on.
if(TARGET sync_storages_tests)
    target_sources(sync_storages_tests PRIVATE
        ${CMAKE_CURRENT_SOURCE_DIR}/PellixTestDatabases.cpp)
endif()
