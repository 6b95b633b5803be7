# The tree nodes and their GUID index under the address and undefined-behaviour sanitizers:
# slots grown, shifted back on removal and freed with their hash nodes; the status pass's
# cast cache beside them. The node sources are
# compiled into the test so that they carry the instrumentation.
set(data_class_node_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(data_class_node_sanitized_tests
    LABELS sync
    SOURCES
        DataClassNodeTest.cpp
        CastCacheTest.cpp
        ${CMAKE_SOURCE_DIR}/sync/core/DataClassNode.cpp
    DEPENDS sync_core)
target_compile_options(data_class_node_sanitized_tests PRIVATE ${data_class_node_sanitize})
target_link_options(data_class_node_sanitized_tests PRIVATE ${data_class_node_sanitize})
