# The diary's tool dialogs (defect renumbering, contact copy) on real host databases of the
# diary, offscreen, also under the address and undefined-behaviour sanitizers.
if(NOT TARGET sync_diary)
    return()
endif()
set(diary_tools_sources
    "${CMAKE_CURRENT_SOURCE_DIR}/diarytools/DiaryToolsSupport.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/diarytools/SyncSortFormTests.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/diarytools/SyncCopyKontFormTests.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/diarytools/DebugFormToolsTests.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/diary/VarnokTestDatabases.cpp")
zok_add_test(sync_diary_tools_tests
    LABELS sync ui
    SOURCES ${diary_tools_sources}
    DEPENDS sync_ui sync_diary Qt6::Test)
target_include_directories(sync_diary_tools_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/diary")

set(diary_tools_sanitized_sources ${diary_tools_sources})
foreach(name SyncSortForm SyncCopyKontForm SyncCopyRefs)
    list(APPEND diary_tools_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/ui/${name}.cpp")
endforeach()
set(diary_tools_asan -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_diary_tools_sanitized_tests
    LABELS sync ui
    SOURCES ${diary_tools_sanitized_sources}
    DEPENDS sync_ui sync_diary Qt6::Test)
target_include_directories(sync_diary_tools_sanitized_tests
    PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/diary")
target_compile_options(sync_diary_tools_sanitized_tests PRIVATE ${diary_tools_asan})
target_link_options(sync_diary_tools_sanitized_tests PRIVATE ${diary_tools_asan})
