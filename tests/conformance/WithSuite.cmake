# Runs a test program that reads the fetched conformance suite:
#
#   cmake -DSUITE=DIR -P WithSuite.cmake -- PROGRAM [ARG...]
#
# When conformance.fetch_suite was skipped (no network), CTest still runs the
# tests that need the suite: these skip too, rather than fail on its absence.
# Only a complete fetch writes the stamp, into the folder these tests read.
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${SUITE}/.pinned")
  message(STATUS "conformance suite not available, this test is skipped: "
                 "conformance.fetch_suite could not fetch it")
  return()
endif()

set(command)
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(after_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()

execute_process(COMMAND ${command} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${command}: ${status}")
endif()
