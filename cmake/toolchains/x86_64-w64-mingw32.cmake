# 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-win32). Tests
# run through Wine's 64-bit loader, natively on an x86-64 machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(triple x86_64-w64-mingw32)
# The win32 thread model needs no winpthread DLL beside the library.
find_program(CMAKE_C_COMPILER NAMES ${triple}-gcc-win32 ${triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triple}-g++-win32 ${triple}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Host programs load the DLL alone: the compiler's runtime goes inside it.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Debian keeps the 64-bit loader out of PATH; calling it directly keeps the
# 32-bit side (and any emulator it needs) out of the 64-bit tests.
# Without it, the wine command starts the 64-bit loader itself.
find_program(GETCODE_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(GETCODE_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GETCODE_WINE64})
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
