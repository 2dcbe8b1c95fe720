# The window on Windows: Qt found where CMAKE_PREFIX_PATH says, the program built as
# a GUI-subsystem executable with the UTF-8 manifest, its icon and Qt's Japanese
# texts inside, and Qt's plugins linked in where Qt is a static build.
#
# Qt's location is an ordinary cache setting, so every way of getting Qt builds the
# same way:
#   Qt's installer or vcpkg on Windows   -DCMAKE_PREFIX_PATH=C:/Qt/6.8.0/mingw_64
#   a cross build from Linux             -DCMAKE_PREFIX_PATH=QT/mingw -DQT_HOST_PATH=QT/host
# (QT/host: the same Qt version's moc, rcc and uic for the build machine;
# scripts/windows/unpack-qt.sh unpacks both for the cross build).

# A cross build searches packages only under CMAKE_FIND_ROOT_PATH; Qt's own folder
# has to be one of those roots, as Qt's qt.toolchain.cmake would make it.
if(CMAKE_CROSSCOMPILING)
  foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH "${prefix}")
  endforeach()
  if(QT_HOST_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH "${QT_HOST_PATH}")
  endif()
endif()

# Debian's qt6-translations-l10n; on Windows, Qt's own translations folder can be named.
set(KORVEL_QT_JA_TRANSLATION "/usr/share/qt6/translations/qtbase_ja.qm" CACHE FILEPATH
  "Qt's Japanese texts (qtbase_ja.qm), embedded in the window on Windows")

# korvel_windows_qt_plugins(target PLATFORMS...): links the named platform plugins
# into `target` where Qt is static (a shared Qt loads them from its plugins folder).
function(korvel_windows_qt_plugins target)
  get_target_property(qt_type Qt6::Core TYPE)
  if(NOT qt_type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  set(plugins "")
  foreach(platform IN LISTS ARGN)
    if(platform STREQUAL "windows")
      list(APPEND plugins Qt6::QWindowsIntegrationPlugin)
    elseif(platform STREQUAL "offscreen")
      list(APPEND plugins Qt6::QOffscreenIntegrationPlugin)
    endif()
  endforeach()
  # Windows' own look for the controls, where Qt was built with it.
  if(TARGET Qt6::QModernWindowsStylePlugin)
    list(APPEND plugins Qt6::QModernWindowsStylePlugin)
  endif()
  qt_import_plugins(${target} INCLUDE ${plugins} EXCLUDE_BY_TYPE imageformats)
endfunction()

# korvel_windows_translation(target): Qt's Japanese texts as the resource
# :/translations/qtbase_ja.qm, where InstallQtTranslation looks first.
function(korvel_windows_translation target)
  if(NOT EXISTS "${KORVEL_QT_JA_TRANSLATION}")
    message(FATAL_ERROR "Qt's Japanese texts are not at ${KORVEL_QT_JA_TRANSLATION} "
      "(Debian: apt-get install qt6-translations-l10n; or set KORVEL_QT_JA_TRANSLATION)")
  endif()
  get_filename_component(folder "${KORVEL_QT_JA_TRANSLATION}" DIRECTORY)
  qt_add_resources(${target} "korvel_qt_ja" PREFIX "/translations" BASE "${folder}"
    FILES "${KORVEL_QT_JA_TRANSLATION}")
endfunction()

# korvel_windows_leave_out_qt_pictures(target): where Qt is static, everything that
# links `target` leaves out the pictures of Qt Widgets that the window never shows
# on Windows (app/windows/QtPicturesLeftOut.cpp says which and why).
function(korvel_windows_leave_out_qt_pictures target)
  get_target_property(qt_type Qt6::Core TYPE)
  if(NOT qt_type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  target_sources(${target} INTERFACE "${PROJECT_SOURCE_DIR}/app/windows/QtPicturesLeftOut.cpp")
endfunction()
