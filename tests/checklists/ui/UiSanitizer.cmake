# The windows once more under the address and undefined-behaviour sanitizers: the window and
# print sources are compiled into the program itself and linked with the instrumented model
# (tests/checklists/model/ModelSanitizer.cmake), so that a page or dialog that reaches into a
# freed tree fails the test command. Test names get the prefix "asan.".
if(NOT TARGET checklists_model_sanitized)
    return()
endif()

set(ui_dir "${CMAKE_SOURCE_DIR}/checklists/ui")
set(print_dir "${CMAKE_SOURCE_DIR}/checklists/print")
file(GLOB ui_sanitized_sources CONFIGURE_DEPENDS "${ui_dir}/*.cpp" "${print_dir}/*.cpp")
list(REMOVE_ITEM ui_sanitized_sources "${ui_dir}/PellixMain.cpp")
file(GLOB ui_sanitized_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*Test.cpp")
zok_add_sanitized_test(checklists_ui_sanitized_tests
    LABELS ui
    SOURCES ${ui_sanitized_tests} "${CMAKE_CURRENT_LIST_DIR}/UiTestFixture.cpp"
            "${CMAKE_CURRENT_LIST_DIR}/PageTestFixture.cpp" ${ui_sanitized_sources}
    DEPENDS checklists_model_sanitized checklists_texts db sync_utils
            platform_richtext platform_spelling platform_widgets platform_dialogs
            platform_threads platform_ini platform_registry platform_rtl Qt6::Widgets
            Qt6::PrintSupport Qt6::Test ${CMAKE_DL_LIBS})
add_dependencies(checklists_ui_sanitized_tests ${fake_targets} Synchronisation
    archive_writer_child)
set_target_properties(checklists_ui_sanitized_tests PROPERTIES ENABLE_EXPORTS ON)
# The maker's addresses that the help tab and the about box compile in, as the window
# library's folder sets them.
foreach(file IN ITEMS MainFormHelp.cpp InfoForm.cpp)
    get_source_file_property(definitions "${ui_dir}/${file}" DIRECTORY "${ui_dir}"
        COMPILE_DEFINITIONS)
    set_source_files_properties("${ui_dir}/${file}" PROPERTIES COMPILE_DEFINITIONS
        "${definitions}")
endforeach()
target_compile_definitions(checklists_ui_sanitized_tests PRIVATE
    ZOK_FAKE_SYNC_DIR="${CMAKE_BINARY_DIR}/tests/fakesync"
    ZOK_PROGRAM_DIR="${ZOK_BIN_DIR}"
    HUNSPELL_DICT_DIR="/usr/share/hunspell"
    ZOK_ARCHIVE_WRITER_CHILD="$<TARGET_FILE:archive_writer_child>")
