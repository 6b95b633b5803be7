# The helper program over the in-memory device library, started by the helper link's tests
# beside them in the tests folder; they also start the shipped Pomlink from the program folder.
add_executable(PomlinkFake ${CMAKE_CURRENT_SOURCE_DIR}/AppleHelperFakePomlink.cpp)
set_target_properties(PomlinkFake PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
target_compile_options(PomlinkFake PRIVATE ${ZOK_WARNINGS})
target_link_libraries(PomlinkFake PRIVATE applehelper zok_fake_apple_device)
add_dependencies(sync_devices_tests PomlinkFake Pomlink)
target_link_libraries(sync_devices_tests PRIVATE applehelper)
cmake_language(DEFER CALL add_dependencies sync_devices_sanitized_tests PomlinkFake Pomlink)
cmake_language(DEFER CALL target_sources sync_devices_sanitized_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/applehelper/AppleSupportForm.cpp)
cmake_language(DEFER CALL target_link_libraries sync_devices_sanitized_tests PRIVATE
    platform_dialogs)
