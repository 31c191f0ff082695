# What `cmake --install` puts down and what CPack wraps it in.
#
# Linux: bin/corvane-launcher, its desktop entry, its AppStream data, the icon in the hicolor
# sizes (made at build time from assets/icon.png with ImageMagick) and the fonts' licence under
# share/doc; CPack makes a .deb whose Depends dpkg-shlibdeps works out from the binary.
# Windows: corvane-launcher.exe at the top of the prefix and licences/ beside it, holding the
# licence texts of every library linked into it and of the fonts; CPack makes a ZIP.
# Beside either package CPack puts the program's debug information, <package file name>.debug.
include(GNUInstallDirs)

set(CORVANE_PKG_ASSETS "${CMAKE_CURRENT_LIST_DIR}/../assets")
cmake_path(NORMAL_PATH CORVANE_PKG_ASSETS)

set(CORVANE_HOME_URL "https://github.com/corvane-launcher/corvane-launcher" CACHE STRING
  "the project's public address, where the AppStream data finds the screenshots")
set(CORVANE_APPSTREAM_ID io.github.corvane_launcher.corvane_launcher)

block()  # the install rules' helper variables stay here
if(WIN32)
  install(TARGETS corvane-launcher RUNTIME DESTINATION .)
  install(FILES "${CORVANE_PKG_ASSETS}/fonts/LICENSE.txt" DESTINATION licences/fonts)

  # tools/windows/deps.sh leaves one folder per library there. GoogleTest is in the prefix for
  # the test programs only.
  set(licences "${CORVANE_WIN_PREFIX}/share/licenses")
  if(CORVANE_WIN_PREFIX AND IS_DIRECTORY "${licences}")
    # SDL's own install leaves a copy of its licence in SDL2, beside Debian's libsdl2.
    install(DIRECTORY "${licences}/" DESTINATION licences PATTERN googletest EXCLUDE PATTERN SDL2 EXCLUDE)
  else()
    # The build itself needs no licences; a package without them must not be made.
    install(CODE "message(FATAL_ERROR \"no licence texts in '${licences}': run tools/windows/deps.sh\")")
  endif()
else()
  install(TARGETS corvane-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES "${CORVANE_PKG_ASSETS}/linux/corvane-launcher.desktop"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${CORVANE_PKG_ASSETS}/fonts/LICENSE.txt" DESTINATION ${CMAKE_INSTALL_DOCDIR}/fonts)
  # Software centres list only what has AppStream data; its screenshots are the README's
  # pictures at the project's address.
  set(metainfo "${CORVANE_APPSTREAM_ID}.metainfo.xml")
  configure_file("${CORVANE_PKG_ASSETS}/linux/${metainfo}" "${CMAKE_CURRENT_BINARY_DIR}/${metainfo}" @ONLY)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${metainfo}" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  find_program(CORVANE_CONVERT convert)
  if(NOT CORVANE_CONVERT)
    # Building and running need no icons (tools/run.sh installs no ImageMagick); a package
    # without them must not be made.
    install(CODE "message(FATAL_ERROR \"ImageMagick's convert makes the icons: install imagemagick (tools/deps.sh)\")")
  else()
    set(icons)
    foreach(size 16 24 32 48 64 128 256)
      set(dir "${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/apps")
      set(icon "${dir}/corvane-launcher.png")
      # Centred on a transparent square of the exact size whatever the source's shape; no
      # time chunks, so an unchanged picture gives the same bytes.
      add_custom_command(OUTPUT "${icon}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
        COMMAND "${CORVANE_CONVERT}" "${CORVANE_PKG_ASSETS}/icon.png" -background none
                -resize ${size}x${size} -gravity center -extent ${size}x${size} -strip
                -define png:exclude-chunks=date,time "PNG32:${icon}"
        DEPENDS "${CORVANE_PKG_ASSETS}/icon.png"
        COMMENT "Making the ${size}x${size} icon"
        VERBATIM)
      list(APPEND icons "${icon}")
      install(FILES "${icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(corvane-icons ALL DEPENDS ${icons})
  endif()
endif()
endblock()

set(CPACK_PACKAGE_NAME corvane-launcher)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "corvane-launcher developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installer and launcher for open-source game projects")
# Lines under 80 columns, as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION [[Finds the game files, downloads a project's source, builds it on this
computer with the project's own setup command while it shows the steps, then
starts the launchers the build produced and makes desktop shortcuts.]])

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "corvane-launcher-${PROJECT_VERSION}-windows-x64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # the exe at the top of the archive
else()
  set(CPACK_GENERATOR DEB)
  # The name carries the architecture, so it is asked for here rather than at packing time.
  find_program(CORVANE_DPKG dpkg)
  if(CORVANE_DPKG)
    execute_process(COMMAND "${CORVANE_DPKG}" --print-architecture
      OUTPUT_VARIABLE CORVANE_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(CORVANE_DEB_ARCH amd64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CORVANE_DEB_ARCH arm64)
  else()
    set(CORVANE_DEB_ARCH "${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  set(CPACK_PACKAGE_FILE_NAME "corvane-launcher-${PROJECT_VERSION}-${CORVANE_DEB_ARCH}")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${CORVANE_DEB_ARCH}")
  set(CPACK_DEBIAN_PACKAGE_NAME corvane-launcher)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "corvane-launcher developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# The debug information is most of the program and no player's crash report reads it: it goes
# to a file beside the package (KeepDebugApart.cmake), not stripped away. The program keeps what
# the crash report names functions by: .dynsym (-rdynamic) on Linux, the symbol table on Windows.
set(CPACK_CORVANE_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_CORVANE_PROGRAM "corvane-launcher${CMAKE_EXECUTABLE_SUFFIX}")
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/KeepDebugApart.cmake")

include(CPack)
