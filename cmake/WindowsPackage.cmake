# korvel-convert.exe for Windows users: installed into bin/ with the Japanese read-me
# and the licences of what is linked into it, and packaged by CPack as a zip and an
# NSIS installer (scripts/build-windows.sh runs `cpack -G "ZIP;NSIS"` in
# build-windows/). korvel-convert.exe itself: cli/CMakeLists.txt. The installer is
# Korvel's own script, cmake/windows/NSIS.template.in.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/windows/README-ja.txt" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
# Linked in statically: shapelib (MIT or LGPL 2), and MinGW-w64's winpthreads.
if(KORVEL_SHAPELIB_COPYING)
  install(FILES "${KORVEL_SHAPELIB_COPYING}" DESTINATION licenses RENAME shapelib-COPYING.txt)
endif()
foreach(notice /usr/share/doc/mingw-w64-x86-64-dev/copyright /usr/share/doc/gcc-mingw-w64-base/copyright)
  if(EXISTS "${notice}")
    get_filename_component(package "${notice}" DIRECTORY)
    get_filename_component(package "${package}" NAME)
    install(FILES "${notice}" DESTINATION licenses RENAME "${package}-copyright.txt")
  endif()
endforeach()

set(CPACK_PACKAGE_NAME "korvel-convert")
set(CPACK_PACKAGE_VENDOR "The Korvel developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Changes the shape type of an ESRI shapefile (command line)")
set(CPACK_PACKAGE_FILE_NAME "korvel-convert-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Korvel")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR "ZIP;NSIS")
# The packages carry the programs stripped (the build's own stay as built).
set(CPACK_STRIP_FILES ON)
# The zip recompressed with a stronger Deflate encoder (cmake/windows/RecompressZip.cmake).
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/windows/RecompressZip.cmake")
# Korvel's own installer script; the window's share sets CPACK_KORVEL_WINDOW.
list(PREPEND CMAKE_MODULE_PATH "${PROJECT_SOURCE_DIR}/cmake/windows")
set(CPACK_KORVEL_WINDOW 0)
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/app/windows/korvel.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/app/windows/korvel.ico")
# makensis reads the script as UTF-8, so that the Japanese texts survive.
set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS "INPUTCHARSET UTF8")
# The window, where it is built (cmake/WindowsAppPackage.cmake).
include(WindowsAppPackage)
include(CPack)
