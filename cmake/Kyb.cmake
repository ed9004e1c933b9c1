# Helpers that keep each module's CMakeLists.txt a few lines long.

set(KYB_WARNINGS -Wall -Wextra)

# kyb_module(<name> [DEPS kyb_x ...] [LIBS ...] [DIRS sub ...])
# Builds the static library kyb_<name> from the folder's *.cpp (and those of DIRS), choosing
# *_posix.cpp or *_win.cpp by platform. A folder with headers only becomes an interface library.
function(kyb_module name)
    cmake_parse_arguments(M "" "" "DEPS;LIBS;DIRS" ${ARGN})
    set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(d ${M_DIRS})
        list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${d})
    endforeach()
    set(srcs "")
    foreach(d ${dirs})
        file(GLOB s CONFIGURE_DEPENDS ${d}/*.cpp)
        list(APPEND srcs ${s})
    endforeach()
    if(WIN32)
        list(FILTER srcs EXCLUDE REGEX "_posix\\.cpp$")
    else()
        list(FILTER srcs EXCLUDE REGEX "_win\\.cpp$")
    endif()
    set(target kyb_${name})
    if(srcs)
        add_library(${target} STATIC ${srcs})
        target_include_directories(${target} PUBLIC ${KYB_SRC})
        target_link_libraries(${target} PUBLIC ${M_DEPS} ${M_LIBS})
        target_compile_options(${target} PRIVATE ${KYB_WARNINGS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${KYB_SRC})
        target_link_libraries(${target} INTERFACE ${M_DEPS} ${M_LIBS})
    endif()
endfunction()

# kyb_tests(<name> [LABEL unit|peers|gui] [DEPS ...] [TIMEOUT s])
# One GoogleTest program test_<name> from the folder's *.cpp; every test carries the label,
# which `make test` uses to pick what runs where (unit tests also run under the sanitizers).
function(kyb_tests name)
    cmake_parse_arguments(T "" "LABEL;TIMEOUT" "DEPS" ${ARGN})
    if(NOT T_LABEL)
        set(T_LABEL unit)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT WIN32)
        list(FILTER srcs EXCLUDE REGEX "_win_test\\.cpp$")
    endif()
    if(WIN32)
        # tests/windows-excluded.txt names the sources that cannot hold on Windows.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows-excluded.txt)
        file(STRINGS ${CMAKE_SOURCE_DIR}/tests/windows-excluded.txt excluded REGEX "^[a-z_]+/[a-z_]+\\.cpp ")
        foreach(line ${excluded})
            string(REGEX REPLACE " .*" "" file "${line}")
            list(REMOVE_ITEM srcs ${CMAKE_SOURCE_DIR}/tests/${file})
        endforeach()
    endif()
    add_executable(test_${name} ${srcs})
    target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(test_${name} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest GTest::gtest_main Threads::Threads)
    target_compile_options(test_${name} PRIVATE ${KYB_WARNINGS})
    if(WIN32)
        target_compile_options(test_${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/win_posix.hpp)
        target_link_libraries(test_${name} PRIVATE kyb_platform)
    endif()
    add_dependencies(test_${name} kyb_fake_program)
    target_compile_definitions(test_${name} PRIVATE
        KYB_FAKE_PROGRAM="$<TARGET_FILE:kyb_fake_program>"
        KYB_TEST_DATA="${KYB_TEST_DATA}"
        KYB_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        KYB_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(T_LABEL STREQUAL "unit")
        set_property(GLOBAL APPEND PROPERTY KYB_UNIT_TEST_TARGETS test_${name})
    endif()
    if(CMAKE_CROSSCOMPILING)
        # Listing the tests would run the program; scripts/run-win-tests runs each program whole instead.
        return()
    endif()
    # No test may touch the real user's folders: HOME points into the build tree unless a test sets its own.
    # Nor may one ask a public time server: the program's clock check gets an empty server list.
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-home)
    gtest_discover_tests(test_${name}
        PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "HOME=${CMAKE_BINARY_DIR}/test-home"
        ENVIRONMENT_MODIFICATION "KYB_NTP_SERVERS=set:"
        DISCOVERY_TIMEOUT 60)
endfunction()

# kyb_bench(<name> [DEPS ...]): a Google Benchmark program bench_<name> from the folder's *.cpp.
function(kyb_bench name)
    cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(bench_${name} ${srcs})
    target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark Threads::Threads)
    target_compile_definitions(bench_${name} PRIVATE KYB_TEST_DATA="${KYB_TEST_DATA}")
endfunction()
