# Cross compiling for 64-bit Windows from Linux with MinGW-w64 (Debian: g++-mingw-w64-x86-64).
# The -posix variant of the compiler is the one with std::thread and the rest of C++20's threads.
#
#   cmake -S tests/clock/backends/com -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOPDATA_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Target triplet of the MinGW-w64 tools")

set(CMAKE_C_COMPILER ${TOPDATA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOPDATA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOPDATA_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOPDATA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
