# Every dependency is a Debian package; tools/deps.sh installs them (for Windows,
# tools/windows/deps.sh builds them, and the probe there finds them through this file too).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
if(WIN32)
  # pixman's static library still marks its functions for a DLL (its .drectve sections hold
  # -export: directives, which no linker option overrides), so every program linking it would
  # export them: it is linked instead from a copy without those sections, made here.
  get_target_property(cairoLibs PkgConfig::CAIRO INTERFACE_LINK_LIBRARIES)
  set(linked)
  foreach(lib IN LISTS cairoLibs)
    if(lib MATCHES "/libpixman-1\\.a$")
      set(copy "${CMAKE_BINARY_DIR}/unexported/libpixman-1.a")
      file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/unexported")
      execute_process(COMMAND "${CMAKE_OBJCOPY}" --remove-section=.drectve "${lib}" "${copy}"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "could not copy ${lib} without its exports")
      endif()
      set(lib "${copy}")
    endif()
    list(APPEND linked "${lib}")
  endforeach()
  set_target_properties(PkgConfig::CAIRO PROPERTIES INTERFACE_LINK_LIBRARIES "${linked}")
endif()
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)  # CRC-32, the id of a Steam shortcut
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)
find_package(CURL REQUIRED)
if(NOT WIN32)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)  # SHA-256 of the downloaded archives
endif()
find_package(nlohmann_json 3 REQUIRED)
if(CORVANE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(NOT WIN32 AND NOT APPLE)
  # The X desktop's Xft.dpi is read through the Xlib that SDL loads (frame/xresources.cpp):
  # only Xlib's header is needed, which SDL_syswm.h includes.
  find_path(CORVANE_XLIB_H X11/Xlib.h REQUIRED)
  # The system's fallback fonts for what the embedded faces lack (emoji, CJK).
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
endif()
