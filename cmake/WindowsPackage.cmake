# korvel-convert.exe for Windows users: installed into bin/ with the licences of what
# is linked into it, and packaged by CPack as a zip and an NSIS installer
# (scripts/build-windows.sh runs `cpack -G "ZIP;NSIS"` in build-windows/).
# korvel-convert.exe itself: cli/CMakeLists.txt.
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION . RENAME README.txt)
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
set(CPACK_PACKAGE_VENDOR "Korvel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Changes the shape type of an ESRI shapefile (command line)")
set(CPACK_PACKAGE_FILE_NAME "korvel-convert-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Korvel")
set(CPACK_NSIS_DISPLAY_NAME "Korvel korvel-convert ${PROJECT_VERSION}")
set(CPACK_NSIS_PACKAGE_NAME "Korvel korvel-convert")
# The folder of korvel-convert.exe goes on the user's PATH if they say so.
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_GENERATOR "ZIP;NSIS")
# The window, where it is built (cmake/WindowsAppPackage.cmake).
include(WindowsAppPackage)
include(CPack)
