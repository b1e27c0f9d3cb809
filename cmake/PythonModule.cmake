# The Python package getcode: python/getcode/__init__.py, a thin layer over
# the compiled _getcode (pybind11), which holds the library itself (linked
# in, not loaded) and the C++ reader. Assembled in the build tree as
# build/python/getcode (the tests import it from there); installed into the
# folder where the prefix's Python looks for modules, or, built by
# scikit-build-core (pyproject.toml), into the wheel.
if(CMAKE_CROSSCOMPILING)
  # The build machine's Python cannot load a module for another platform.
  message(STATUS "python: cross-compiling, the package is not built")
  return()
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module)
find_package(pybind11 CONFIG QUIET)
if(NOT (Python3_Interpreter_FOUND AND Python3_Development.Module_FOUND
        AND pybind11_FOUND))
  message(STATUS "python: needs python3-dev and pybind11-dev, "
                 "the package is not built")
  return()
endif()

set(GETCODE_PYTHON_PACKAGE ${PROJECT_BINARY_DIR}/python/getcode)
set(GETCODE_PYTHON_FILES __init__.py __main__.py _getcode.pyi py.typed)

set(module ${PROJECT_SOURCE_DIR}/python/module)
pybind11_add_module(getcode_python MODULE
  ${module}/Module.cpp
  ${module}/Conversion.cpp
  ${module}/FaultText.cpp
  ${module}/FileBytes.cpp
  ${module}/Reader.cpp
  ${module}/RecordCutter.cpp
  ${module}/RecordMaking.cpp
  ${module}/RecordStream.cpp
  ${module}/SourceConversion.cpp
  ${module}/StreamToFile.cpp
  ${module}/StrBuilder.cpp
  ${module}/TextUnits.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/GetCode.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/GetCodeStatus.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/GetCodeBytes.cpp
  ${PROJECT_SOURCE_DIR}/src/boundary/GetCodeStream.cpp)
target_link_libraries(getcode_python PRIVATE getcode_core getcode_expat16)
if(NOT WIN32 AND NOT APPLE)
  set(map ${module}/_getcode.map)
  target_link_options(getcode_python PRIVATE -Wl,--version-script=${map})
  set_property(TARGET getcode_python APPEND PROPERTY LINK_DEPENDS ${map})
endif()
set_target_properties(getcode_python PROPERTIES
  OUTPUT_NAME _getcode
  LIBRARY_OUTPUT_DIRECTORY ${GETCODE_PYTHON_PACKAGE}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
foreach(file IN LISTS GETCODE_PYTHON_FILES)
  configure_file(${PROJECT_SOURCE_DIR}/python/getcode/${file}
                 ${GETCODE_PYTHON_PACKAGE}/${file} COPYONLY)
endforeach()

if(SKBUILD)
  # The wheel: the package at its root.
  install(TARGETS getcode_python LIBRARY DESTINATION getcode COMPONENT python)
  list(TRANSFORM GETCODE_PYTHON_FILES PREPEND ${GETCODE_PYTHON_PACKAGE}/)
  install(FILES ${GETCODE_PYTHON_FILES} DESTINATION getcode COMPONENT python)
  return()
endif()

set(install_package "
  set(python \"${Python3_EXECUTABLE}\")
  set(package \"${GETCODE_PYTHON_PACKAGE}\")
  set(helper \"${CMAKE_CURRENT_LIST_DIR}/PythonSiteDir.py\")
")
string(APPEND install_package [[
  # The prefix's own Python, if it has one, knows where it looks (Debian's
  # /usr/bin/python3 looks in /usr/local too); else the one the build found.
  if(EXISTS "${CMAKE_INSTALL_PREFIX}/bin/python3")
    set(python "${CMAKE_INSTALL_PREFIX}/bin/python3")
  elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr/local" AND EXISTS /usr/bin/python3)
    set(python /usr/bin/python3)
  endif()
  execute_process(
    COMMAND "${python}" "${helper}" "${CMAKE_INSTALL_PREFIX}"
    OUTPUT_VARIABLE site OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed OR site STREQUAL "")
    message(FATAL_ERROR "${python} cannot name the folder for Python modules")
  endif()
  file(INSTALL "${package}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${site}"
       PATTERN "__pycache__" EXCLUDE)
]])
install(CODE "${install_package}")
