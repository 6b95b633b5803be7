# The compare view with its lines made, edited and freed (also while the memo editor is open)
# under the address and undefined-behaviour sanitizers. The view's sources are compiled into
# the test so that they carry the instrumentation.
set(compare_view_sanitized_sources "${CMAKE_CURRENT_SOURCE_DIR}/CompareViewTest.cpp")
foreach(name CompareView CompareSideEdit ComparePanels)
    list(APPEND compare_view_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/ui/${name}.cpp")
endforeach()
set(compare_view_asan -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_compare_view_sanitized_tests
    LABELS sync ui
    SOURCES ${compare_view_sanitized_sources}
    DEPENDS sync_ui Qt6::Test)
target_compile_options(sync_compare_view_sanitized_tests PRIVATE ${compare_view_asan})
target_link_options(sync_compare_view_sanitized_tests PRIVATE ${compare_view_asan})
