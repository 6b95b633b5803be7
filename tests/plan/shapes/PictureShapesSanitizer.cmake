# The picture shapes, enhanced pictures, fire-brigade access curves and the note pin once more
# compiled with the address and undefined-behaviour sanitizers: pictures come from files of
# any content and size and are transferred onto frames of any size and zoom, curves build
# their items and labels from squares of any value. Test names get the prefix "sanitized."
# so that both runs stay apart in ctest.
option(ZOK_PLAN_PICTURES_SANITIZE "Build the plan picture shape tests with ASan and UBSan" ON)
if(NOT ZOK_PLAN_PICTURES_SANITIZE)
    return()
endif()

find_package(ZLIB REQUIRED)
set(plan_pictures_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fsanitize=float-cast-overflow -fno-omit-frame-pointer)
add_executable(plan_pictures_sanitized_tests
    "${CMAKE_CURRENT_LIST_DIR}/../files/PlanFileFixture.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/GraphicObjectTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/EnhGraphicObjectTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/EnhGraphicKeptPictureTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/FireBrigadeAccessCurveTest.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/NotePinIconTest.cpp")
set_target_properties(plan_pictures_sanitized_tests PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(plan_pictures_sanitized_tests PRIVATE ${ZOK_WARNINGS}
    ${plan_pictures_sanitize})
target_link_options(plan_pictures_sanitized_tests PRIVATE ${plan_pictures_sanitize})
zok_use_pch(plan_pictures_sanitized_tests TEST)
target_link_libraries(plan_pictures_sanitized_tests PRIVATE plan_core_asan plan_shapes_asan
    plan_document_asan plan_files_asan platform_canvas platform_dialogs platform_rtl Qt6::Gui
    ZLIB::ZLIB GTest::gtest GTest::gmock zok_test_main)
gtest_discover_tests(plan_pictures_sanitized_tests
    TEST_PREFIX "sanitized."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS plan TIMEOUT 600)
