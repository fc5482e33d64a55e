# Compiler settings shared by every target: warnings, ccache, unity batches, sanitizers, fuzzing.
#
# The build has to stay cheap on a 2-core machine, so CI builds the tree once: tests, programs and
# benchmarks together, with the sanitizers on at -O1 (TANSY_CHECK_FLAGS below). Unity batches cut the
# cost of parsing the same headers over and over; precompiled headers do the same for the tests.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)

# The linker: lld where clang and lld are both there. The sanitized test programs carry large static
# libraries; ld.bfd spends several times lld's processor time on each of them.
option(TANSY_LLD "Link with lld (clang only)" ON)
if(TANSY_LLD AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    find_program(TANSY_LLD_PROGRAM ld.lld)
    if(TANSY_LLD_PROGRAM)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# Unity batches: a target opts out with UNITY_BUILD OFF, a file with SKIP_UNITY_BUILD_INCLUSION.
option(TANSY_UNITY "Compile sources in unity batches" ON)
if(TANSY_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 12)
endif()

# Precompiled headers. ccache needs to be told to look into them (see scripts/test); clang's own
# timestamp check would otherwise make every cached PCH stale.
option(TANSY_PCH "Precompile the heavy common headers" ON)
if(TANSY_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Xclang$<SEMICOLON>-fno-pch-timestamp>)
endif()

# tansy_precompile(target header...): precompiled headers when TANSY_PCH is on.
function(tansy_precompile target)
    if(TANSY_PCH)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# The standard library headers nearly every source of the project includes.
set(TANSY_STD_PCH <string> <vector> <map> <memory> <mutex> <functional> <atomic> <cstdint> <cstring>
    <algorithm>)

if(SANITIZE)
    string(REPLACE "," ";" _sanitizers "${SANITIZE}")
    foreach(_s IN LISTS _sanitizers)
        if(NOT _s MATCHES "^(address|undefined|thread|leak)$")
            message(FATAL_ERROR "SANITIZE: unknown sanitizer '${_s}'")
        endif()
    endforeach()
    add_compile_options(-fsanitize=${SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${SANITIZE})
endif()

# The fuzz targets share the tree: every library they reach is instrumented for coverage, and the
# targets alone link libFuzzer's driver (tests/fuzz).
if(TANSY_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TANSY_FUZZ needs clang")
    endif()
    if(NOT SANITIZE MATCHES "address")
        add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
        add_link_options(-fsanitize=address,undefined)
    endif()
    # Coverage is for the code under fuzzing; test programs opt out (TANSY_NO_COVERAGE).
    add_compile_options($<$<NOT:$<BOOL:$<TARGET_PROPERTY:TANSY_NO_COVERAGE>>>:-fsanitize=fuzzer-no-link>)
endif()

# tansy_test_code(target): code that only drives tests compiles at -O0 (still sanitized): it runs for
# moments, and optimising gtest's templates is the most expensive part of the build.
function(tansy_test_code target)
    target_compile_options(${target} PRIVATE -O0)
    set_target_properties(${target} PROPERTIES TANSY_NO_COVERAGE ON)
endfunction()
