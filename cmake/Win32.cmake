# What the Windows cross build (preset win64, toolchain cmake/mingw-w64.cmake) needs besides the
# compiler: Boost's headers without the host's /usr/include, and GoogleTest built from source.
# It holds the platform-neutral code, the Win32 platform layer and their tests; no Qt, no X11.

# Boost.Asio and Beast are header-only. The build sees them through a folder holding one link to
# /usr/include/boost, so that no other host header can be picked up by mistake.
set(BRIVAK_WIN32_INCLUDE ${CMAKE_BINARY_DIR}/win32-include)
if(NOT EXISTS ${BRIVAK_WIN32_INCLUDE}/boost)
  file(MAKE_DIRECTORY ${BRIVAK_WIN32_INCLUDE})
  file(CREATE_LINK /usr/include/boost ${BRIVAK_WIN32_INCLUDE}/boost SYMBOLIC)
endif()
set(Boost_NO_BOOST_CMAKE ON)
set(Boost_INCLUDE_DIR ${BRIVAK_WIN32_INCLUDE} CACHE PATH "Boost headers for the Windows build" FORCE)

# Windows 10 API level; Asio on Windows needs it named.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
# Self-contained programs: Wine (and a bare Windows) need no mingw runtime DLLs beside them.
add_link_options(-static -static-libgcc -static-libstdc++)
# Asio's sockets.
link_libraries(ws2_32 mswsock)

# GoogleTest from Debian's source package, compiled by this build.
if(BRIVAK_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  # Its CMake file names the targets GTest::gtest, GTest::gtest_main and GTest::gmock itself.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# Beast's objects exceed the default COFF section count. No debug information in the Debug build:
# the tests run under Wine, where it is of no use, and it triples link time.
add_compile_options(-Wa,-mbig-obj)
set(CMAKE_CXX_FLAGS_DEBUG "-O0")
