# Finds shapelib (Debian: libshp-dev), which ships neither a CMake config nor a pkg-config file.
# On Windows, vcpkg's shapelib port installs a CMake config (target shapelib::shp): used
# where found. Defines the imported target Shapelib::shp.
find_package(shapelib CONFIG QUIET)
if(TARGET shapelib::shp)
  if(NOT TARGET Shapelib::shp)
    add_library(Shapelib::shp INTERFACE IMPORTED)
    set_target_properties(Shapelib::shp PROPERTIES INTERFACE_LINK_LIBRARIES shapelib::shp)
  endif()
  set(Shapelib_FOUND TRUE)
  return()
endif()

find_path(Shapelib_INCLUDE_DIR NAMES shapefil.h)
find_library(Shapelib_LIBRARY NAMES shp shapelib)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Shapelib REQUIRED_VARS Shapelib_LIBRARY Shapelib_INCLUDE_DIR)

if(Shapelib_FOUND AND NOT TARGET Shapelib::shp)
  add_library(Shapelib::shp UNKNOWN IMPORTED)
  set_target_properties(Shapelib::shp PROPERTIES
    IMPORTED_LOCATION "${Shapelib_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Shapelib_INCLUDE_DIR}")
endif()
mark_as_advanced(Shapelib_INCLUDE_DIR Shapelib_LIBRARY)
