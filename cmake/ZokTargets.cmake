# Helpers that give every library, program and test of the project the same settings.

set(ZOK_WARNINGS -Wall -Wextra)

# Headers that nearly every file includes, precompiled once per target.
set(ZOK_PCH_HEADERS <QtCore/QString> <QtCore/QList> <QtCore/QHash> <QtCore/QMap>
    <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QByteArray> <QtCore/QObject>
    <memory> <vector> <string> <functional> <map> <algorithm>)
option(ZOK_USE_PCH "Precompile the common Qt and standard headers" ON)

# zok_use_pch(<target> [TEST]): the common precompiled headers, with GoogleTest for tests.
# Every library shares one precompiled header and every test program another, built by two
# small host targets; targets compiled with other options (sanitizers, the tests' code
# generation) share one per set of options, because the compiler refuses a header
# precompiled with other code-generation flags. The choice is made
# at the end of the configuration, when each target's options are complete.
function(zok_use_pch target)
    if(NOT ZOK_USE_PCH)
        return()
    endif()
    set(kind LIB)
    if(ARGN STREQUAL "TEST")
        set(kind TEST)
    endif()
    # Deferred arguments are expanded when the call runs, so the values are written in now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] \
        CALL _zok_apply_pch [[${target}]] [[${kind}]])")
endfunction()

function(_zok_pch_headers kind out)
    set(headers ${ZOK_PCH_HEADERS})
    if(kind STREQUAL "TEST")
        list(APPEND headers <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    set(${out} ${headers} PARENT_SCOPE)
endfunction()

# The host of a shared precompiled header: a library (position-independent code, like the
# libraries) or a program (like the test programs) with one empty source file.
function(_zok_pch_host kind out)
    string(TOLOWER "zok_pch_${kind}" host)
    if(NOT TARGET ${host})
        set(anchor "${CMAKE_BINARY_DIR}/pch/${host}.cpp")
        if(kind STREQUAL "TEST")
            file(WRITE "${anchor}" "int main() { return 0; }\n")
            add_executable(${host} "${anchor}")
            set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                     "${CMAKE_BINARY_DIR}/pch")
            target_link_libraries(${host} PRIVATE Qt6::Core GTest::gtest GTest::gmock)
        else()
            file(WRITE "${anchor}" "")
            add_library(${host} STATIC "${anchor}")
            target_link_libraries(${host} PRIVATE Qt6::Core)
        endif()
        set_target_properties(${host} PROPERTIES AUTOMOC OFF)
        target_compile_options(${host} PRIVATE ${ZOK_WARNINGS})
        _zok_pch_headers(${kind} headers)
        target_precompile_headers(${host} PRIVATE ${headers})
    endif()
    set(${out} ${host} PARENT_SCOPE)
endfunction()

# The host of a precompiled header for targets compiled with options of their own (sanitizers,
# the test programs' code generation): one per kind and set of options, compiled and linked
# with exactly those options, so that every target built with the same options shares one
# header instead of precompiling its own.
function(_zok_sanitized_pch_host kind options out)
    string(MD5 key "${kind};${options}")
    string(SUBSTRING "${key}" 0 10 key)
    string(TOLOWER "zok_pch_${kind}_san_${key}" host)
    if(NOT TARGET ${host})
        set(anchor "${CMAKE_BINARY_DIR}/pch/${host}.cpp")
        set(link_options "")
        foreach(option IN LISTS options)
            if(option MATCHES "^-f(no-)?sanitize")
                list(APPEND link_options ${option})
            endif()
        endforeach()
        if(kind STREQUAL "TEST")
            file(WRITE "${anchor}" "int main() { return 0; }\n")
            add_executable(${host} "${anchor}")
            set_target_properties(${host} PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                                                     "${CMAKE_BINARY_DIR}/pch")
            target_link_libraries(${host} PRIVATE Qt6::Core GTest::gtest GTest::gmock)
        else()
            file(WRITE "${anchor}" "")
            add_library(${host} STATIC "${anchor}")
            target_link_libraries(${host} PRIVATE Qt6::Core)
        endif()
        set_target_properties(${host} PROPERTIES AUTOMOC OFF)
        target_compile_options(${host} PRIVATE ${options})
        target_link_options(${host} PRIVATE ${link_options})
        _zok_pch_headers(${kind} headers)
        target_precompile_headers(${host} PRIVATE ${headers})
    endif()
    set(${out} ${host} PARENT_SCOPE)
endfunction()

function(_zok_apply_pch target kind)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
        set(options "")
    endif()
    set(extra_options ${options})
    list(REMOVE_ITEM extra_options ${ZOK_WARNINGS})
    if(extra_options)
        _zok_sanitized_pch_host(${kind} "${options}" host)
    else()
        _zok_pch_host(${kind} host)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# zok_add_library(<name> SOURCES <files...> [DEPENDS <targets...>])
# One static library per source folder; the folder's parent (the project root) is the
# include root, so headers are included as "platform/rtl/DateTime.h".
function(zok_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_compile_options(${name} PRIVATE ${ZOK_WARNINGS})
    if(ARG_DEPENDS)
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    endif()
    zok_use_pch(${name})
endfunction()

# zok_add_test(<name> LABELS <labels...> SOURCES <files...> DEPENDS <targets...>)
# A GoogleTest executable; every test case becomes one ctest test with the given labels.
function(zok_add_test name)
    cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    target_compile_options(${name} PRIVATE ${ZOK_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock zok_test_main)
    zok_use_pch(${name} TEST)
    # The discovery flattens a list value into separate words, so each label goes in as a
    # LABELS entry of its own; ctest adds the entries up.
    set(labels "")
    foreach(label IN LISTS ARG_LABELS)
        list(APPEND labels LABELS ${label})
    endforeach()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${labels} TIMEOUT 300)
endfunction()
