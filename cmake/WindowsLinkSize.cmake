# Smaller Windows executables from the MinGW-w64 toolchain (GNU ld): unused functions
# and data are left out at link time.
#
# Everything of ours is compiled into sections of its own per function and per
# object, and linked with --gc-sections (the static Qt is compiled the same way).
# GNU ld's default script for PE executables, however, marks every .pdata section
# (the exception-unwinding table) KEEP, which makes it a root of the garbage
# collection, and as each .pdata entry names its function, every function stays:
# --gc-sections then removes nearly nothing. The link therefore uses that default
# script with the one KEEP taken off .pdata. ld writes every .pdata input section
# still (it never sweeps .pdata or .xdata), but they no longer hold functions in:
# the entry of a function that was left out ends up as an empty range at address 0,
# which ld's sort of the table puts first and which the table's lookup (a binary
# search by address) steps over. .xdata stays KEEP: it names the personality
# routines and the types that catch clauses catch. A second link then drops those
# entries and their .xdata, wherever the function left out had a section of its own
# (korvel_windows_link_twice, for the programs the packages carry).
#
# The script is made from the linker's own default (`ld --verbose`) when CMake
# configures, so it follows the binutils in use.
# korvel_windows_link_twice(target): the program `target`, which the packages carry,
# is linked twice (cmake/windows/LinkTwice.cmake): the second link also drops the
# unwinding entries and data of the functions the first one left out. Nothing where
# the script below is not in use. (The tests are linked once: the second link only
# drops what nothing refers to, and would add a link's time to each of them.)
function(korvel_windows_link_twice target)
  if(KORVEL_WINDOWS_LD_SCRIPT)
    set_target_properties(${target} PROPERTIES
      CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-P;${PROJECT_SOURCE_DIR}/cmake/windows/LinkTwice.cmake;--")
  endif()
endfunction()

if(NOT (WIN32 AND MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"))
  return()
endif()

add_compile_options(-ffunction-sections -fdata-sections)

# The linker the compiler runs, and its default script.
execute_process(
  COMMAND "${CMAKE_CXX_COMPILER}" -print-prog-name=ld
  OUTPUT_VARIABLE ld OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${ld}" --verbose OUTPUT_VARIABLE ld_verbose COMMAND_ERROR_IS_FATAL ANY)
string(FIND "${ld_verbose}" "==================================================" script_begin)
if(script_begin EQUAL -1)
  message(FATAL_ERROR "${ld} --verbose printed no linker script")
endif()
string(REGEX REPLACE "^.*\n=+\n(.*)\n=+\n.*$" "\\1" ld_script "${ld_verbose}")
set(pdata_kept "KEEP(*(.pdata*))")
string(FIND "${ld_script}" "${pdata_kept}" pdata_at)
if(pdata_at EQUAL -1)
  message(FATAL_ERROR "the default linker script of ${ld} does not keep .pdata as expected; "
    "cmake/WindowsLinkSize.cmake needs a look")
endif()
string(REPLACE "${pdata_kept}" "*(.pdata*)" ld_script "${ld_script}")
set(KORVEL_WINDOWS_LD_SCRIPT "${PROJECT_BINARY_DIR}/korvel-pe-gc.ld")
file(WRITE "${KORVEL_WINDOWS_LD_SCRIPT}" "${ld_script}\n")

# For every executable (the programs and the tests alike, so that the tests run
# what the packages ship).
add_link_options(
  "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--gc-sections;-Wl,-T,${KORVEL_WINDOWS_LD_SCRIPT}>")
