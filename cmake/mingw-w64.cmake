# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix: the POSIX
# thread model, which std::thread and std::mutex need). Used by the win64 preset.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRIVAK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRIVAK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRIVAK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BRIVAK_MINGW_PREFIX}-windres)

# Headers and libraries come from the mingw tree only; the host's /usr/include never enters the
# build (Boost, header-only, is reached through a folder that links to it alone: see the top-level
# CMakeLists.txt).
set(CMAKE_FIND_ROOT_PATH /usr/${BRIVAK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine (scripts/test-win64.sh prepares the prefix).
find_program(BRIVAK_WINE NAMES wine wine64)
if(BRIVAK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRIVAK_WINE})
endif()
