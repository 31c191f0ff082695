# Every dependency is a Debian package; tools/deps.sh installs them (for Windows,
# tools/windows/deps.sh builds them, and the probe there finds them through this file too).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)  # CRC-32, the id of a Steam shortcut
find_package(CURL REQUIRED)
if(NOT WIN32)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)  # SHA-256 of the downloaded archives
endif()
find_package(nlohmann_json 3 REQUIRED)
if(CORVANE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(NOT WIN32 AND NOT APPLE)
  # The X desktop's Xft.dpi, read from the server's resources for the window's scale.
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
endif()
