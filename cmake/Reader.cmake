# The stream reader, include/getcode_reader.hpp, as a target of its own:
# header-only, it needs C++20 and not the library. Exported and installed as
# getcode::reader, with a pkg-config file, getcode-reader.pc.
add_library(getcode_reader INTERFACE)
add_library(getcode::reader ALIAS getcode_reader)
set_target_properties(getcode_reader PROPERTIES EXPORT_NAME reader)
target_compile_features(getcode_reader INTERFACE cxx_std_20)
target_include_directories(getcode_reader INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS getcode_reader EXPORT getcodeTargets)

# pkg-config has no way to ask for a language standard but the flag itself;
# a later -std on the command line overrides it.
file(RELATIVE_PATH GETCODE_READER_PC_TO_PREFIX
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/getcode-reader.pc.in
               ${PROJECT_BINARY_DIR}/getcode-reader.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/getcode-reader.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
