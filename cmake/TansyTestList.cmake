# Script mode: lists the tests of one GoogleTest program and writes the CTest file that registers them.
#   cmake -DEXE=<program> -DOUT=<ctest file> -DPROPS=<file that sets `props`> -DPREFIX=<name prefix>
#         -DGROUP=suite|test -DWORKDIR=<folder> -P TansyTestList.cmake
# GROUP suite: one CTest entry per test suite, run as one process (`--gtest_filter=Suite.*`): a
# sanitized test program costs a large part of a second to start and end, more than most unit tests
# take to run. GROUP test: one entry and one process per test, for tests that start servers and
# child processes, so that a long suite does not become one long serial chain.
cmake_minimum_required(VERSION 3.25)

include(${PROPS}) # sets `props` and `alone`, the suites that run a process per test anyway
execute_process(COMMAND ${EXE} --gtest_list_tests
                WORKING_DIRECTORY ${WORKDIR}
                TIMEOUT 60
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    file(REMOVE ${OUT})
    message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${output}\n${errors}")
endif()

# Bracket arguments of CMake cannot hold their own closing bracket; test names never hold "]==]".
set(script "")
function(add_entry name filter)
    string(APPEND script "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]")
    foreach(p IN LISTS props)
        string(APPEND script " [==[${p}]==]")
    endforeach()
    string(APPEND script ")\n")
    set(script "${script}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suite "")
foreach(line IN LISTS lines)
    # "Suite.  # TypeParam = ..." and "  Test  # GetParam() = ...": the comments are not part of names.
    string(REGEX REPLACE "  #.*" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        set(each ${GROUP})
        if(suite IN_LIST alone)
            set(each test)
        endif()
        if(each STREQUAL "suite" AND NOT suite MATCHES "^DISABLED_|/DISABLED_")
            add_entry("${PREFIX}${suite}" "${suite}.*")
        endif()
    elseif(line MATCHES "^  ([^ ]+)$" AND each STREQUAL "test" AND suite)
        set(test "${CMAKE_MATCH_1}")
        if(NOT test MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_|/DISABLED_")
            add_entry("${PREFIX}${suite}.${test}" "${suite}.${test}")
        endif()
    endif()
endforeach()
file(WRITE ${OUT} "${script}")
