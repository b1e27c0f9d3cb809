# Installs the library, its headers, a CMake package (getcode::getcode), a
# pkg-config file, the Python module, the Pascal unit and the licence, and
# describes the Debian package that CPack builds.
include(CMakePackageConfigHelpers)

set(GETCODE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/getcode)

install(TARGETS getcode EXPORT getcodeTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/getcode.h
              ${PROJECT_BINARY_DIR}/include/getcode_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/getcode_reader.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The Python module and getcode::reader: cmake/PythonModule.cmake and
# cmake/Reader.cmake.

# Pascal units are compiled with the program that uses them: the source.
install(FILES ${PROJECT_SOURCE_DIR}/pascal/GetCodeLib.pas
        DESTINATION ${CMAKE_INSTALL_DATADIR}/getcode/pascal)
install(EXPORT getcodeTargets NAMESPACE getcode::
        DESTINATION ${GETCODE_CMAKE_DIR})

# The licence, as the Debian copyright file (machine-readable format) made
# from LICENSE, so that the two cannot differ.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" GETCODE_COPYRIGHT "${license}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n" "" terms "${license}")
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " GETCODE_LICENSE_TERMS " ${terms}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in
               ${PROJECT_BINARY_DIR}/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/getcodeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/getcodeConfig.cmake
  INSTALL_DESTINATION ${GETCODE_CMAKE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/getcodeConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/getcodeConfig.cmake
              ${PROJECT_BINARY_DIR}/getcodeConfigVersion.cmake
        DESTINATION ${GETCODE_CMAKE_DIR})

file(RELATIVE_PATH GETCODE_PC_TO_PREFIX
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/getcode.pc.in
               ${PROJECT_BINARY_DIR}/getcode.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/getcode.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME getcode)
set(CPACK_PACKAGE_VENDOR "getcode developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "XML document to length-prefixed code stream: library, headers and tools")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "getcode developers <getcode@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# Depends: the runtime libraries dpkg-shlibdeps finds (libc, libstdc++). expat
# is linked into the library, so it needs no libexpat1.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
