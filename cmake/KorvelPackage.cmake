# A Debian package (CPack's DEB generator) of what the install rules put in place:
#   cd build && cpack -G DEB      ->  build/korvel_<version>_amd64.deb
# scripts/package-deb.sh does the build and this.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "korvel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Korvel developers")
set(CPACK_PACKAGE_CONTACT "${KORVEL_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change the shape type of an ESRI shapefile")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvel writes a new shapefile whose header and records carry another
shape type of the same family (Z and M types to their plain kind, polygons
and multipatches to lines), with the attribute table, coordinate system and
code page copied unchanged. The window (korvel) speaks Japanese;
korvel-convert does the same conversion from the command line.")
# (Lines of at most 80 columns in the control file, leading space included.)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

# korvel_<version>_<architecture>.deb
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
if(DEFINED KORVEL_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KORVEL_HOMEPAGE}")
endif()
# The shared libraries the programs link (shapelib, Qt, the C++ runtime), as
# dpkg-shlibdeps finds them in the installed programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no linker names: Qt's Japanese texts, loaded at start, and a Japanese font
# for the window's font to fall back on (Application.cpp lists both).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-ipafont-gothic | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Packing installs without building everything first (tests, benchmark): the
# package script builds the two programs it packs, and `cmake --install` never builds.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

include(CPack)
