# 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-win32). Tests
# run through Wine's 64-bit loader, natively on an x86-64 machine.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(triple x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Debian keeps the 64-bit loader out of PATH; calling it directly keeps the
# 32-bit side (and any emulator it needs) out of the 64-bit tests.
# Without it, the wine command starts the 64-bit loader itself.
find_program(GETCODE_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(GETCODE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GETCODE_WINE64})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
