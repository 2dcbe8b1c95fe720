# Run by CPack after it has made a package (CPACK_POST_BUILD_SCRIPTS, set in
# cmake/WindowsPackage.cmake). CPack writes the zip with zlib's usual Deflate level,
# and CMake 3.25 has no setting for it; advzip (AdvanceCOMP) compresses each entry
# again with its strongest Deflate encoder. The zip stays an ordinary Deflate zip,
# which Windows opens by itself, and shrinks by about 4 %.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  find_program(KORVEL_ADVZIP advzip)
  if(NOT KORVEL_ADVZIP)
    message(WARNING "advzip not found (Debian: apt-get install advancecomp): ${package} is left as CPack wrote it")
    continue()
  endif()
  file(SIZE "${package}" before)
  execute_process(COMMAND "${KORVEL_ADVZIP}" --recompress -3 "${package}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${KORVEL_ADVZIP}" --test "${package}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(SIZE "${package}" after)
  message(STATUS "${package}: recompressed by advzip, ${before} -> ${after} bytes")
endforeach()
