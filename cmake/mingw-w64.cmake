# Cross toolchain for 64-bit Windows: mingw-w64 with posix threads (std::thread and std::mutex
# need them), every library taken from the static prefix that tools/windows/deps.sh builds, and
# Wine to run what is built, so CTest runs the test programs here.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCORVANE_WIN_PREFIX=<prefix> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CORVANE_WIN_TRIPLE x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER ${CORVANE_WIN_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${CORVANE_WIN_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${CORVANE_WIN_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR ${CORVANE_WIN_TRIPLE}-gcc-ar-posix REQUIRED)
find_program(CMAKE_RANLIB ${CORVANE_WIN_TRIPLE}-gcc-ranlib-posix REQUIRED)
find_program(CMAKE_OBJDUMP ${CORVANE_WIN_TRIPLE}-objdump)
find_program(CMAKE_STRIP ${CORVANE_WIN_TRIPLE}-strip)

# The prefix comes in as a cache variable (or from the environment); try_compile projects get it too.
if(NOT CORVANE_WIN_PREFIX AND DEFINED ENV{CORVANE_WIN_PREFIX})
  set(CORVANE_WIN_PREFIX "$ENV{CORVANE_WIN_PREFIX}")
endif()
set(CORVANE_WIN_PREFIX "${CORVANE_WIN_PREFIX}" CACHE PATH "static Windows libraries (tools/windows/deps.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_WIN_PREFIX)
if(CORVANE_WIN_PREFIX AND NOT IS_DIRECTORY "${CORVANE_WIN_PREFIX}")
  message(FATAL_ERROR "CORVANE_WIN_PREFIX ${CORVANE_WIN_PREFIX} is not a folder: run tools/windows/deps.sh")
endif()

# Only the prefix is searched. It holds static archives alone; mingw's own folder also has
# import libraries (libz.dll.a, libwinpthread.dll.a) that find_library would prefer, and a
# program linked to one of them needs a DLL beside it. The system's import libraries
# (gdi32, ws2_32, ...) are found by the compiler driver without a search.
set(CMAKE_FIND_ROOT_PATH "${CORVANE_WIN_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the prefix only; its .pc files list the whole static link line.
if(CORVANE_WIN_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${CORVANE_WIN_PREFIX}/lib/pkgconfig:${CORVANE_WIN_PREFIX}/share/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# Every program stands alone: no libgcc, libstdc++ or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built here run through Wine (CTest, add_custom_command with a target as COMMAND).
# A build that must not start Wine passes -DCMAKE_CROSSCOMPILING_EMULATOR= (empty).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/windows/wine.sh"
    CACHE FILEPATH "runs a Windows program here")
