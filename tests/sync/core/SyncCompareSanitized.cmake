# The comparison tree, the meta items and the storage base under the address and
# undefined-behaviour sanitizers: failed loads free their new roots, failed binds unbind what
# they bound, and rows and items are freed in every order. The sources are compiled into the
# test itself so that they carry the instrumentation.
set(compare_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
set(compare_core_dir "${CMAKE_SOURCE_DIR}/sync/core")
zok_add_test(sync_compare_sanitized_tests
    LABELS sync
    SOURCES
        SyncCompareTest.cpp
        SyncUnSelectTest.cpp
        SyncRebindTest.cpp
        SyncRecordsTest.cpp
        SyncCompareCostPoolTest.cpp
        SyncMetaPoolReuseTest.cpp
        SyncMetaItemExtraTest.cpp
        SyncCompareCostBindTest.cpp
        SyncCompareCostStatusTest.cpp
        SyncCompareSupport.cpp
        ${compare_core_dir}/SyncMetaItem.cpp
        ${compare_core_dir}/SyncMetaPool.cpp
        ${compare_core_dir}/SyncMetaRefs.cpp
        ${compare_core_dir}/SyncTreeData.cpp
        ${compare_core_dir}/SyncTreeStatus.cpp
        ${compare_core_dir}/SyncTreeSelect.cpp
        ${compare_core_dir}/SyncTreeDisplay.cpp
        ${compare_core_dir}/SyncTreeNode.cpp
        ${compare_core_dir}/SyncStorage.cpp
        ${compare_core_dir}/SyncFull.cpp
        ${compare_core_dir}/SyncWindowOptions.cpp
        ${compare_core_dir}/PictureDllHandler.cpp
        ${compare_core_dir}/DataClassNode.cpp
    DEPENDS sync_core)
target_compile_options(sync_compare_sanitized_tests PRIVATE ${compare_sanitize})
target_link_options(sync_compare_sanitized_tests PRIVATE ${compare_sanitize})
