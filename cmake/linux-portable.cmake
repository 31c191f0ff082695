# The self-contained Linux program: a native build whose every library comes from the static
# prefix that tools/linux/deps.sh builds, with libstdc++ and libgcc linked in, so the program
# needs nothing of the system but glibc (SDL opens the desktop's own libraries at run time).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/linux-portable.cmake -DCORVANE_LINUX_PREFIX=<prefix> ...
if(NOT CORVANE_LINUX_PREFIX AND DEFINED ENV{CORVANE_LINUX_PREFIX})
  set(CORVANE_LINUX_PREFIX "$ENV{CORVANE_LINUX_PREFIX}")
endif()
set(CORVANE_LINUX_PREFIX "${CORVANE_LINUX_PREFIX}" CACHE PATH "static Linux libraries (tools/linux/deps.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_LINUX_PREFIX)
if(NOT IS_DIRECTORY "${CORVANE_LINUX_PREFIX}/lib")
  message(FATAL_ERROR "CORVANE_LINUX_PREFIX '${CORVANE_LINUX_PREFIX}' holds no libraries: run tools/linux/deps.sh")
endif()

# Libraries and packages from the prefix alone (the system's shared ones would be found first);
# headers from the system too, for the X and Wayland ones SDL's header includes.
set(CMAKE_FIND_ROOT_PATH "${CORVANE_LINUX_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ENV{PKG_CONFIG_LIBDIR} "${CORVANE_LINUX_PREFIX}/lib/pkgconfig:${CORVANE_LINUX_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The program exports its own functions for the crash report's names (-rdynamic), but none of
# the libraries linked into it: a desktop library that SDL loads (libdecor's cairo plugin, say)
# would otherwise call this cairo or this libstdc++ in place of the system's own.
file(GLOB archives RELATIVE "${CORVANE_LINUX_PREFIX}/lib" "${CORVANE_LINUX_PREFIX}/lib/*.a")
list(APPEND archives libstdc++.a libgcc.a libgcc_eh.a)
list(JOIN archives ":" excluded)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--exclude-libs,${excluded}")
