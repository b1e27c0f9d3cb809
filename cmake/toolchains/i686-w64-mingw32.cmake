# 32-bit Windows with mingw-w64 (Debian: g++-mingw-w64-i686-win32). Tests run
# through Wine.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(triple i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
