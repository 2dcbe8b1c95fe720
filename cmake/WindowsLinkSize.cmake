# Smaller Windows executables from the MinGW-w64 toolchain (GNU ld): unused functions
# and data are left out at link time.
#
# Everything of ours is compiled into sections of its own per function and per
# object, and linked with --gc-sections (the static Qt is compiled the same way).
# GNU ld's default script for PE executables, however, keeps every .pdata section
# (the exception-unwinding table) as a root of the garbage collection, and as each
# .pdata entry names its function, every function stays: --gc-sections then removes
# nearly nothing. The link therefore uses that default script with one change: .pdata
# is not kept as a root. ld still writes every .pdata input section, and an entry of
# a function that was left out ends up as an empty range at address 0, which the
# linker's sort of the table puts first and which the table's lookup (a binary search
# by address) steps over. .xdata stays kept: it names the personality routines.
#
# The script is made from the linker's own default (`ld --verbose`) when CMake
# configures, so it follows the binutils in use.
if(NOT (WIN32 AND MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
  return()
endif()

add_compile_options(-ffunction-sections -fdata-sections)

execute_process(
  COMMAND "${CMAKE_CXX_COMPILER}" -Wl,--verbose
  OUTPUT_VARIABLE ld_verbose ERROR_QUIET RESULT_VARIABLE ld_result)
# `g++ -Wl,--verbose` without input fails at the link, after ld printed its script.
string(FIND "${ld_verbose}" "==================================================" script_begin)
if(script_begin EQUAL -1)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} -Wl,--verbose printed no linker script")
endif()
string(REGEX REPLACE "^.*\n=+\n(.*)\n=+\n.*$" "\\1" ld_script "${ld_verbose}")
set(pdata_kept "KEEP(*(.pdata*))")
string(FIND "${ld_script}" "${pdata_kept}" pdata_at)
if(pdata_at EQUAL -1)
  message(FATAL_ERROR "the default linker script of ${CMAKE_CXX_COMPILER} does not keep .pdata as expected; "
    "cmake/WindowsLinkSize.cmake needs a look")
endif()
string(REPLACE "${pdata_kept}" "*(.pdata*)" ld_script "${ld_script}")
set(KORVEL_WINDOWS_LD_SCRIPT "${PROJECT_BINARY_DIR}/korvel-pe-gc.ld")
file(WRITE "${KORVEL_WINDOWS_LD_SCRIPT}" "${ld_script}\n")

# For every executable (the programs and the tests alike, so that the tests run
# what the packages ship).
add_link_options(
  "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--gc-sections;-Wl,-T,${KORVEL_WINDOWS_LD_SCRIPT}>")
