# Run by `cmake --install` after the programs are in place: writes the installation folder (the folder of
# the installed programs and their images) into the machine hive's "setup" of SOFTWARE\Quorlane\Tansy,
# which the program, the virtual drive and the overlay module read. The hive is the installing user's
# (TANSY_MACHINE_HIVE_DIR, else the data folder). A staged install (DESTDIR) is not this machine's
# installation, so it writes nothing. Set before it runs: TANSY_REG_TOOL, TANSY_INSTALL_BINDIR.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "Staged install: the registry value \"setup\" is left alone")
    return()
endif()
get_filename_component(_setup "${CMAKE_INSTALL_PREFIX}/${TANSY_INSTALL_BINDIR}" ABSOLUTE)
execute_process(COMMAND "${TANSY_REG_TOOL}" set HKLM "SOFTWARE\\Quorlane\\Tansy" setup "${_setup}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "The registry value \"setup\" was not written (${_rc})")
endif()
message(STATUS "Installation folder (registry value \"setup\"): ${_setup}")
