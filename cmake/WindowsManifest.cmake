# korvel_windows_manifest(target): on Windows, embeds cmake/windows/korvel.manifest
# (UTF-8 code page, long paths) in the executable `target`. Nothing elsewhere.
function(korvel_windows_manifest target)
  if(NOT WIN32)
    return()
  endif()
  set(KORVEL_MANIFEST "${PROJECT_SOURCE_DIR}/cmake/windows/korvel.manifest")
  set(rc "${PROJECT_BINARY_DIR}/korvel-manifest.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/manifest.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS "${KORVEL_MANIFEST}")
endfunction()

if(WIN32)
  enable_language(RC)
endif()
