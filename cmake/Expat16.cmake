# expat in its 16-bit build (libexpatw): the parser reads the caller's UTF-16
# directly and hands back names and text as UTF-16.
find_path(EXPAT16_INCLUDE_DIR expat.h REQUIRED)
# The static library: a host that has loaded the 8-bit libexpat (Python,
# for one) would otherwise lend it the engine's names, and the library's
# calls would reach the wrong engine. Linked in, the engine is the library's
# own; the export map keeps its names inside.
find_library(EXPAT16_LIBRARY NAMES libexpatw.a expatw REQUIRED)

add_library(getcode_expat16 INTERFACE)
target_include_directories(getcode_expat16 SYSTEM INTERFACE ${EXPAT16_INCLUDE_DIR})
target_link_libraries(getcode_expat16 INTERFACE ${EXPAT16_LIBRARY})
target_compile_definitions(getcode_expat16 INTERFACE XML_UNICODE XML_DTD)
if(WIN32)
  # The Windows build links expat statically into the DLL.
  target_compile_definitions(getcode_expat16 INTERFACE XML_STATIC)
endif()

# XML_LARGE_SIZE widens expat's byte index and counts (XML_Index, XML_Size)
# to long long; it must be defined here exactly when expat was built with it,
# or the library reads the index at another width than expat returns it.
# expat built by .ci/expat/build (always with it) says so in its installed
# package; Debian's libexpatw is built without it, where long is 64-bit
# anyway. The expat_index_width test checks the agreement on every build.
get_filename_component(expat_prefix "${EXPAT16_LIBRARY}" DIRECTORY)
if(EXISTS "${expat_prefix}/../DEBIAN_VERSION")
  find_package(expat CONFIG REQUIRED PATHS "${expat_prefix}/.."
               NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(expat_large_size_FOUND)
    target_compile_definitions(getcode_expat16 INTERFACE XML_LARGE_SIZE)
  endif()
  message(STATUS "expat: XML_LARGE_SIZE ${expat_large_size_FOUND}")
endif()

# Debian's security updates of expat 2.5.0 fix faults that hit 16-bit builds;
# refuse to build against an older package where dpkg can tell. A cross build
# links its own expat, which the build machine's packages do not describe; so
# does a build linking expat built by .ci/expat/build, which notes its source.
set(GETCODE_MIN_EXPAT "2.5.0-1+deb12u5")
set(expat_source_version "${expat_prefix}/../DEBIAN_VERSION")
find_program(DPKG_QUERY dpkg-query)
find_program(DPKG dpkg)
if(EXISTS "${expat_source_version}")
  file(STRINGS "${expat_source_version}" expat_built_from LIMIT_COUNT 1)
  message(STATUS "expat: built from Debian source ${expat_built_from}")
elseif(DPKG_QUERY AND DPKG AND NOT CMAKE_CROSSCOMPILING)
  # The build's own architecture only: with a foreign copy installed too (the
  # Windows tests install libexpat1:i386), the bare name gives both versions.
  execute_process(COMMAND ${DPKG} --print-architecture
                  OUTPUT_VARIABLE dpkg_arch OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  execute_process(COMMAND ${DPKG_QUERY} -W -f=\${Version} libexpat1-dev:${dpkg_arch}
                  OUTPUT_VARIABLE GETCODE_EXPAT_VERSION ERROR_QUIET
                  RESULT_VARIABLE dpkg_status)
  if(dpkg_status EQUAL 0 AND GETCODE_EXPAT_VERSION)
    execute_process(COMMAND ${DPKG} --compare-versions ${GETCODE_EXPAT_VERSION}
                            ge ${GETCODE_MIN_EXPAT}
                    RESULT_VARIABLE expat_new_enough)
    if(NOT expat_new_enough EQUAL 0)
      message(FATAL_ERROR "libexpat1-dev ${GETCODE_EXPAT_VERSION} is too old: "
                          "install ${GETCODE_MIN_EXPAT} or newer "
                          "(tools/setup upgrades it)")
    endif()
    message(STATUS "expat: Debian package ${GETCODE_EXPAT_VERSION}")
  endif()
endif()
