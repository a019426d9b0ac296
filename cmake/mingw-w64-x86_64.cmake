# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (package
# mingw-w64). The posix thread model: std::thread and the C++ runtime's
# locks need winpthreads, which the program links statically.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FQ36_MINGW_TRIPLET x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${FQ36_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${FQ36_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${FQ36_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FQ36_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only packages (nlohmann-json) are the build machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Needing no DLL beyond Windows' own: the C++ and C runtimes and winpthreads
# go into the executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The tests run the built programs under wine.
find_program(FQ36_WINE NAMES wine wine64)
if(FQ36_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FQ36_WINE})
endif()
