# Builds shapelib as a static library from its source release, for builds that have
# no packaged shapelib (the Windows cross build). KORVEL_SHAPELIB_SOURCE names the
# release: a .tar.gz (unpacked into the build tree) or an unpacked folder. Only the
# library is built, from the sources its own build compiles into libshp, with the
# settings of Debian's build (no SHP_DROP_UNABLE_TO_OPEN_MSG).
# Defines the target Shapelib::shp, as FindShapelib.cmake does.

set(_source "${KORVEL_SHAPELIB_SOURCE}")
if(NOT IS_DIRECTORY "${_source}")
  if(NOT EXISTS "${_source}")
    message(FATAL_ERROR "KORVEL_SHAPELIB_SOURCE: ${_source} does not exist")
  endif()
  set(_unpacked "${CMAKE_BINARY_DIR}/_deps/shapelib")
  file(SHA256 "${_source}" _hash)
  set(_stamp "")
  if(EXISTS "${_unpacked}/.sha256")
    file(READ "${_unpacked}/.sha256" _stamp)
  endif()
  if(NOT _stamp STREQUAL _hash)
    file(REMOVE_RECURSE "${_unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${_source}" DESTINATION "${_unpacked}")
    file(WRITE "${_unpacked}/.sha256" "${_hash}")
  endif()
  file(GLOB _top LIST_DIRECTORIES true "${_unpacked}/shapelib-*")
  set(_source "${_top}")
endif()
if(NOT EXISTS "${_source}/shapefil.h" OR NOT EXISTS "${_source}/shpopen.c")
  message(FATAL_ERROR "KORVEL_SHAPELIB_SOURCE: no shapelib sources in ${_source}")
endif()
message(STATUS "shapelib built from ${_source}")

add_library(korvel_shapelib STATIC
  "${_source}/shpopen.c"
  "${_source}/dbfopen.c"
  "${_source}/safileio.c"
  "${_source}/shptree.c"
  "${_source}/sbnsearch.c")
target_include_directories(korvel_shapelib SYSTEM PUBLIC "${_source}")
# Not our code: built with its own warnings, not ours.
set_target_properties(korvel_shapelib PROPERTIES C_STANDARD 99 COMPILE_OPTIONS "-w")
add_library(Shapelib::shp ALIAS korvel_shapelib)
set(KORVEL_SHAPELIB_COPYING "${_source}/COPYING")
