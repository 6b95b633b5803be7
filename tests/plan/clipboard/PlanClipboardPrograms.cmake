# The system clipboard between two programs: the test program copies, a second program reads
# and pastes. Both run on the xcb platform of an Xvfb server (display :61) inside a private
# network namespace (scripts/lib/netns-run); the offscreen platform shares no clipboard.
find_program(ZOK_XVFB_RUN xvfb-run)
if(NOT ZOK_XVFB_RUN)
    message(WARNING "xvfb-run not found: the clipboard test between two programs is left out "
        "(scripts/install-deps installs it)")
    return()
endif()
set(plan_clipboard_dir "${CMAKE_SOURCE_DIR}/tests/plan/clipboard")
add_executable(plan_clipboard_peer "${plan_clipboard_dir}/PlanClipboardPeer.cpp")
set_target_properties(plan_clipboard_peer PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(plan_clipboard_peer PRIVATE ${ZOK_WARNINGS})
target_link_libraries(plan_clipboard_peer PRIVATE plan_files plan_document Qt6::Gui)

add_executable(plan_clipboard_programs_tests "${plan_clipboard_dir}/PlanClipboardProgramsTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/plan/files/PlanFileFixture.cpp")
set_target_properties(plan_clipboard_programs_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(plan_clipboard_programs_tests PRIVATE ${ZOK_WARNINGS})
target_compile_definitions(plan_clipboard_programs_tests PRIVATE
    PLAN_CLIPBOARD_PEER="$<TARGET_FILE:plan_clipboard_peer>")
target_link_libraries(plan_clipboard_programs_tests PRIVATE plan_files plan_document Qt6::Gui
    GTest::gtest zok_test_main)
add_dependencies(plan_clipboard_programs_tests plan_clipboard_peer)
add_test(NAME plan.clipboard.between_programs
    COMMAND "${CMAKE_SOURCE_DIR}/scripts/lib/netns-run" "${ZOK_XVFB_RUN}" -n 61
        -s "-screen 0 1024x768x24 -nolisten tcp"
        env QT_QPA_PLATFORM=xcb "$<TARGET_FILE:plan_clipboard_programs_tests>")
set_tests_properties(plan.clipboard.between_programs PROPERTIES
    LABELS plan TIMEOUT 180 RUN_SERIAL TRUE)
