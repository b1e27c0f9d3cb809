# The tools' manual pages (docs/man), installed gzipped as Debian installs
# them: -9, and -n so that no name or time stamp makes two builds differ.
find_program(GZIP_EXECUTABLE gzip REQUIRED)

set(GETCODE_MAN_PAGES xml2code.1 code2xml.1)
set(compressed)
foreach(page IN LISTS GETCODE_MAN_PAGES)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  set(copy ${PROJECT_BINARY_DIR}/man/${page})
  add_custom_command(
    OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_EXECUTABLE} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND compressed ${copy}.gz)
endforeach()
add_custom_target(getcode_man_pages ALL DEPENDS ${compressed})
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
