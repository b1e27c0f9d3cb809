# The C reader held to the C++ reader, the same on Linux and under Wine:
# getcode_reader_stream_files writes the streams into DIR, each with the C++
# reader's reading, then getcode_c_reader_host, a C99 host, reads them
# through the library. Tests NAME_PREFIXreader_stream_files and
# NAME_PREFIXc_reader_host; extra arguments are test properties of both.
function(getcode_add_c_reader_tests name_prefix dir)
  set(here ${PROJECT_SOURCE_DIR}/tests/reader)
  add_executable(getcode_reader_stream_files ${here}/WriteStreams.cpp)
  target_link_libraries(getcode_reader_stream_files PRIVATE getcode
    getcode::reader getcode_reader_streams getcode_corpora)
  add_test(NAME ${name_prefix}reader_stream_files
           COMMAND getcode_reader_stream_files ${dir})

  add_executable(getcode_c_reader_host ${here}/ReaderHost.c)
  set_target_properties(getcode_c_reader_host PROPERTIES
    C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(getcode_c_reader_host PRIVATE -pedantic -Werror)
  target_link_libraries(getcode_c_reader_host PRIVATE getcode)
  add_test(NAME ${name_prefix}c_reader_host
           COMMAND getcode_c_reader_host ${dir})

  set_tests_properties(${name_prefix}reader_stream_files PROPERTIES
    FIXTURES_SETUP ${name_prefix}reader_streams TIMEOUT 300 ${ARGN})
  set_tests_properties(${name_prefix}c_reader_host PROPERTIES
    FIXTURES_REQUIRED ${name_prefix}reader_streams TIMEOUT 300 ${ARGN})
endfunction()
