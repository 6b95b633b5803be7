# The comparison tree on rows bound from the checklist storages: model, lock, drawing and
# clicks under the offscreen platform; then the same programs' threading under the address
# and undefined-behaviour sanitizers and, for expand loads and automatic selections, under
# the thread sanitizer. The tree's sources are compiled into the sanitized programs so that
# they carry the instrumentation.
if(NOT TARGET sync_storages OR NOT TARGET checklists_model)
    return()
endif()
set(sync_tree_dir "${CMAKE_CURRENT_SOURCE_DIR}/SyncTree")
set(sync_tree_support
    "${sync_tree_dir}/SyncTreeFixture.cpp"
    "${CMAKE_SOURCE_DIR}/tests/sync/storages/PellixTestDatabases.cpp")
file(GLOB sync_tree_tests CONFIGURE_DEPENDS "${sync_tree_dir}/SyncTree*Test.cpp")
zok_add_test(sync_tree_tests
    LABELS sync ui
    SOURCES ${sync_tree_tests} ${sync_tree_support}
    DEPENDS sync_ui sync_storages checklists_model Qt6::Test)
target_include_directories(sync_tree_tests
    PRIVATE "${sync_tree_dir}" "${CMAKE_SOURCE_DIR}/tests/sync/storages")

set(sync_tree_sources "")
foreach(name SyncCompareTree SyncTreeClick SyncTreeDelegate SyncTreeImages SyncTreeLock SyncTreeModel
             SyncTreeSortKey SyncTreeView)
    list(APPEND sync_tree_sources "${CMAKE_SOURCE_DIR}/sync/ui/${name}.cpp")
endforeach()
foreach(name SyncTreeData SyncTreeNode SyncTreeSelect SyncTreeStatus SyncTreeDisplay AsyncTask)
    list(APPEND sync_tree_sources "${CMAKE_SOURCE_DIR}/sync/core/${name}.cpp")
endforeach()

set(sync_tree_asan -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_tree_sanitized_tests
    LABELS sync ui
    SOURCES "${sync_tree_dir}/sanitized/SyncTreeDetachStress.cpp" ${sync_tree_support}
        ${sync_tree_sources}
    DEPENDS sync_ui sync_storages checklists_model Qt6::Test)
target_include_directories(sync_tree_sanitized_tests
    PRIVATE "${sync_tree_dir}" "${CMAKE_SOURCE_DIR}/tests/sync/storages")
target_compile_options(sync_tree_sanitized_tests PRIVATE ${sync_tree_asan})
target_link_options(sync_tree_sanitized_tests PRIVATE ${sync_tree_asan})

set(sync_tree_tsan -fsanitize=thread -fno-omit-frame-pointer)
zok_add_test(sync_tree_thread_tests
    LABELS sync ui
    SOURCES "${sync_tree_dir}/sanitized/SyncTreeWorkers.cpp" ${sync_tree_support}
        ${sync_tree_sources}
    DEPENDS sync_ui sync_storages checklists_model Qt6::Test)
target_include_directories(sync_tree_thread_tests
    PRIVATE "${sync_tree_dir}" "${CMAKE_SOURCE_DIR}/tests/sync/storages")
target_compile_options(sync_tree_thread_tests PRIVATE ${sync_tree_tsan})
target_link_options(sync_tree_thread_tests PRIVATE ${sync_tree_tsan})
