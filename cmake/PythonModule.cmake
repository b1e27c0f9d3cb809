# The Python module, python/getcode.py, configured twice from the sources:
# into the build tree (build/python/getcode.py, which the tests import),
# knowing the built library's folder; and on installing, into the folder
# where the prefix's Python looks for modules, knowing the installed
# library's folder relative to itself. Both get the project's version.
find_package(Python3 COMPONENTS Interpreter)

set(GETCODE_PYTHON_SOURCE ${PROJECT_SOURCE_DIR}/python/getcode.py)
set(GETCODE_PYTHON_DIR ${PROJECT_BINARY_DIR}/python)

set(GETCODE_PYTHON_LIBRARY_FOLDER "$<TARGET_FILE_DIR:getcode>")
configure_file(${GETCODE_PYTHON_SOURCE} ${GETCODE_PYTHON_DIR}/getcode.py.in
               @ONLY)
file(GENERATE OUTPUT ${GETCODE_PYTHON_DIR}/getcode.py
     INPUT ${GETCODE_PYTHON_DIR}/getcode.py.in)

# The folder is known only on installing, when the prefix is.
set(GETCODE_PYTHON_LIBRARY_FOLDER "@GETCODE_PYTHON_LIBRARY_FOLDER@")
configure_file(${GETCODE_PYTHON_SOURCE}
               ${GETCODE_PYTHON_DIR}/install/getcode.py.in @ONLY)

if(NOT Python3_Interpreter_FOUND)
  message(STATUS "python: no interpreter, the module is not installed")
  return()
endif()

set(install_module "
  set(python \"${Python3_EXECUTABLE}\")
  set(template \"${GETCODE_PYTHON_DIR}/install/getcode.py.in\")
  set(staged \"${GETCODE_PYTHON_DIR}/install/getcode.py\")
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(helper \"${CMAKE_CURRENT_LIST_DIR}/PythonSiteDir.py\")
")
string(APPEND install_module [[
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
  if(IS_ABSOLUTE "${libdir}")
    set(library_folder "${libdir}")
  else()
    file(RELATIVE_PATH library_folder "${CMAKE_INSTALL_PREFIX}/${site}"
         "${CMAKE_INSTALL_PREFIX}/${libdir}")
  endif()
  set(GETCODE_PYTHON_LIBRARY_FOLDER "${library_folder}")
  file(READ "${template}" module)
  string(CONFIGURE "${module}" module @ONLY)
  file(WRITE "${staged}" "${module}")
  file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${site}")
]])
install(CODE "${install_module}")
