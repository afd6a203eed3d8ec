# Cross-build for Windows x64 with Debian's MinGW-w64.
#   cmake -S . -B build-win/x64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The libraries come from VEDAD_WIN_PREFIX (default build-win/deps), which
# scripts/windows/deps fills.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vedad_triple x86_64-w64-mingw32)
# The -posix compilers: the default alternative uses win32 threads, which has no std::jthread.
set(CMAKE_C_COMPILER ${_vedad_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vedad_triple}-g++-posix)
set(CMAKE_AR ${_vedad_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_vedad_triple}-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_RC_COMPILER ${_vedad_triple}-windres)

if(NOT VEDAD_WIN_PREFIX)
  if(DEFINED ENV{VEDAD_WIN_PREFIX})
    set(VEDAD_WIN_PREFIX $ENV{VEDAD_WIN_PREFIX})
  else()
    get_filename_component(VEDAD_WIN_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../build-win/deps ABSOLUTE)
  endif()
endif()
set(VEDAD_WIN_PREFIX ${VEDAD_WIN_PREFIX} CACHE PATH "Cross-built Windows libraries")
# try_compile projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEDAD_WIN_PREFIX)

# Our prefix first, so its zlib wins over the one in the MinGW sysroot.
set(CMAKE_FIND_ROOT_PATH ${VEDAD_WIN_PREFIX} /usr/${_vedad_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The platform file sets CMAKE_FIND_LIBRARY_SUFFIXES after this file, with .dll.a first; the
# prefix holds no import libraries, and being searched first it hides the sysroot's libz.dll.a.

# pkg-config must see the prefix's .pc files and none of Linux's.
set(ENV{PKG_CONFIG_LIBDIR} ${VEDAD_WIN_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# One self-contained .exe: libgcc, libstdc++ and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and gtest_discover_tests run the test programs through Wine, in the project's own prefix.
get_filename_component(_vedad_wine ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/wine ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${_vedad_wine})
