# The question window and the network handler freed with their steps still queued, under the
# address and undefined-behaviour sanitizers. The window's and the handler's sources are
# compiled into the test so that they carry the instrumentation.
set(sync_ask_sanitized_sources
    "${CMAKE_CURRENT_SOURCE_DIR}/sanitized/SyncAskFreeTest.cpp" ${sync_ui_support})
foreach(name SyncAskForm SyncAskService SyncDeviceLabel SyncPictures)
    list(APPEND sync_ask_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/ui/${name}.cpp")
endforeach()
foreach(name SyncHandler SyncConnection SyncConnectionLink SyncLanIOHandler SyncSettingsTable
             SyncQuestionService SyncDeviceInfo SyncPortConfig SyncTransportSink)
    list(APPEND sync_ask_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/network/${name}.cpp")
endforeach()
list(APPEND sync_ask_sanitized_sources "${CMAKE_SOURCE_DIR}/sync/core/SyncAccountInfo.cpp")
set(sync_ask_asan -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
zok_add_test(sync_ui_sanitized_tests
    LABELS sync ui
    SOURCES ${sync_ask_sanitized_sources}
    DEPENDS sync_ui)
target_include_directories(sync_ui_sanitized_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/sync/network")
target_compile_options(sync_ui_sanitized_tests PRIVATE ${sync_ask_asan})
target_link_options(sync_ui_sanitized_tests PRIVATE ${sync_ask_asan})
