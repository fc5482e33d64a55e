# tansy_add_shell_module(<target> SOURCES <files> [LIBS <libraries>] [EXPORTS <extra names>])
#
# A shell module: a .so the host loads with dlopen. Its code is hidden and a version script exports
# only DllGetClassObject, DllCanUnloadNow, DllRegisterServer, DllUnregisterServer (and the extra names
# given), as KestrelSdk exports only its API: the copies of the logging library, misc::CLog and the
# platform layers linked into the module stay the module's own and never interpose with the host's.
function(tansy_add_shell_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;EXPORTS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                          VISIBILITY_INLINES_HIDDEN ON)
    target_link_libraries(${name} PRIVATE platform_com ${ARG_LIBS})
    set(_exports "")
    foreach(_name DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer ${ARG_EXPORTS})
        string(APPEND _exports "        ${_name};\n")
    endforeach()
    set(_map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    file(WRITE ${_map} "{\n    global:\n${_exports}    local: *;\n};\n")
    target_link_options(${name} PRIVATE "LINKER:--version-script=${_map}")
    # Every symbol the module needs is its own or a system library's, never the host's. The sanitizer
    # runtimes live in the host program, so the check is left to the plain builds.
    if(NOT SANITIZE AND NOT TANSY_FUZZ)
        target_link_options(${name} PRIVATE "LINKER:--no-undefined")
    endif()
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${_map})
endfunction()
