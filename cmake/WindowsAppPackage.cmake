# The window's share of the Windows packages (included by WindowsPackage.cmake before
# CPack): korvel.exe beside korvel-convert.exe, a Start-menu entry named in Japanese,
# "Open with" for .shp files, and what the LGPL asks of a program linked statically
# with Qt: Qt's licence, where its source is and how it was built, and that
# Korvel's source lets users relink.
if(NOT TARGET korvel)
  return()
endif()

set(KORVEL_QT_THIRD_PARTY "${PROJECT_SOURCE_DIR}/../shared/third_party/qt" CACHE PATH
  "Folder with the build script of the Qt that korvel.exe links")
install(FILES "${PROJECT_SOURCE_DIR}/app/windows/Qt-NOTICE.txt" DESTINATION licenses)
install(FILES /usr/share/common-licenses/LGPL-3 DESTINATION licenses RENAME Qt-LGPL-3.txt)
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION licenses RENAME Qt-GPL-3.txt)
foreach(file build-qt-mingw-uia.sh)
  if(NOT EXISTS "${KORVEL_QT_THIRD_PARTY}/${file}")
    message(FATAL_ERROR "${KORVEL_QT_THIRD_PARTY}/${file} is missing: the packages must say how Qt was built")
  endif()
  install(FILES "${KORVEL_QT_THIRD_PARTY}/${file}" DESTINATION licenses)
endforeach()

set(CPACK_PACKAGE_NAME "korvel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Changes the shape type of an ESRI shapefile")
set(CPACK_PACKAGE_FILE_NAME "korvel-${PROJECT_VERSION}-windows-x86_64")
# The installer's Start-menu entry コルヴェルタイプ変換 and "Open with" for .shp
# (cmake/windows/NSIS.template.in).
set(CPACK_KORVEL_WINDOW 1)
