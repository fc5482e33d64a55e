# Test executables: one per test folder and kind, found by file name.
#   *_test.cpp   unit tests         (label unit)
#   *_itest.cpp  integration tests  (label integration; they talk to the local cloud over loopback)
#   *_gtest.cpp  GUI tests          (label gui; QT_QPA_PLATFORM=offscreen)
find_package(GTest REQUIRED)

#   PREFIX  a prefix of every test name, for a folder whose tests are selected together by name
#           (ctest -R shell_layer)
#   PROCESS_PER_TEST  unit-test suites whose tests each need a process of their own
function(tansy_add_test_folder name)
    cmake_parse_arguments(ARG "" "PREFIX" "LIBS;SOURCES;PROCESS_PER_TEST" ${ARGN})
    foreach(kind unit integration gui)
        if(kind STREQUAL "unit")
            set(pattern "*_test.cpp")
        elseif(kind STREQUAL "integration")
            set(pattern "*_itest.cpp")
        else()
            set(pattern "*_gtest.cpp")
        endif()
        file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
        if(NOT srcs)
            continue()
        endif()
        set(target ${name}_${kind}_tests)
        add_executable(${target} ${srcs} ${ARG_SOURCES} $<TARGET_OBJECTS:test_isolated_home>)
        target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
        target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
        # Shipped files are read where they are kept (never found through __FILE__, which a compiler
        # cache may make relative): TANSY_SOURCE_DIR, from a header every test source sees, names the
        # folder without putting it on the compile line (tests/support/SourceDir.h).
        target_compile_options(${target} PRIVATE -include support/SourceDir.h)
        tansy_test_code(${target})
        set_target_properties(${target} PROPERTIES UNITY_BUILD OFF) # helpers' names repeat across files
        # The engine's insides are the static twin's (engine/CMakeLists.txt), also behind the program's
        # libraries.
        set_target_properties(${target} PROPERTIES TANSYI_STATIC ON)
        tansy_precompile(${target} <gtest/gtest.h> <gmock/gmock.h> ${TANSY_STD_PCH} <thread> <filesystem>
                         <fstream> <sstream> <chrono> <condition_variable>)
        set(props LABELS ${kind})
        # Integration tests are the long ones: without costs from an earlier run (scripts/test seeds
        # them from tests/ctest-costs.txt) CTest starts them first, so that none runs on alone at the end.
        if(kind STREQUAL "integration")
            list(APPEND props COST 10)
        endif()
        if(kind STREQUAL "gui")
            list(APPEND props ENVIRONMENT QT_QPA_PLATFORM=offscreen)
        endif()
        # Unit tests run a suite to a process; the others a test to a process (TansyTestList.cmake).
        if(kind STREQUAL "unit")
            set(group suite)
        else()
            set(group test)
        endif()
        tansy_register_tests(${target} "${ARG_PREFIX}" ${group} "${ARG_PROCESS_PER_TEST}" ${props})
    endforeach()
endfunction()

# tansy_qt_test_pch(target...): the Qt headers that window tests include nearly everywhere, precompiled
# with gtest's (they were half the compile time of a window test). For targets that link Qt6::Test.
set(TANSY_QT_TEST_PCH <QApplication> <QWidget> <QAbstractButton> <QLabel> <QLineEdit> <QListWidget> <QDialog>
    <QDir> <QFileInfo> <QPointer> <QImage> <QTimer> <QUrl> <QTest>)
function(tansy_qt_test_pch)
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            tansy_precompile(${target} ${TANSY_QT_TEST_PCH})
        endif()
    endforeach()
endfunction()

# tansy_register_tests(target prefix group alone props...): after each link, the program lists its tests
# and a CTest file registers them; CTest reads that file when it starts. `alone` lists the suites whose
# tests run a process each even where the group is "suite" (their tests share a process-wide object
# whose state one test can leave for the next).
function(tansy_register_tests target prefix group alone)
    set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
    set(props_file ${base}_props.cmake)
    set(ctest_file ${base}_tests.cmake)
    set(include_file ${base}_include.cmake)
    set(props_text "set(props")
    foreach(p IN LISTS ARGN)
        string(APPEND props_text " [==[${p}]==]")
    endforeach()
    file(WRITE ${props_file} "${props_text})\nset(alone [==[${alone}]==])\n")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DOUT=${ctest_file} -DPROPS=${props_file}
                -DPREFIX=${prefix} -DGROUP=${group} -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}
                -P ${CMAKE_SOURCE_DIR}/cmake/TansyTestList.cmake
        BYPRODUCTS ${ctest_file}
        VERBATIM)
    file(WRITE ${include_file}
        "if(EXISTS [==[${ctest_file}]==])\n"
        "  include([==[${ctest_file}]==])\n"
        "else()\n"
        "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
