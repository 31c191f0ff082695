# corvane_windows_resources(<target> [VERSION tag] [NAME file-name] [PRODUCT text]
#                           [DESCRIPTION text] [COPYRIGHT text] [COMPANY text])
#
# Compiles the program's Windows resources into <target>: the icon (an .ico of six sizes made
# at build time from assets/icon.png with ImageMagick, its 256-px frame a PNG), the application manifest
# (assets/windows/corvane-launcher.manifest.in) and the version information, the four-part
# number taken from VERSION (default CORVANE_VERSION, "v0.2.1" giving 0.2.1.0).
# Does nothing when the target system is not Windows.
set(CORVANE_WIN_ASSETS "${CMAKE_CURRENT_LIST_DIR}/../assets")
cmake_path(NORMAL_PATH CORVANE_WIN_ASSETS)
set(CORVANE_WIN_ICO "${CMAKE_CURRENT_LIST_DIR}/../tools/windows/ico.py")
cmake_path(NORMAL_PATH CORVANE_WIN_ICO)

function(corvane_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;NAME;PRODUCT;DESCRIPTION;COPYRIGHT;COMPANY" "")
  if(NOT DEFINED arg_VERSION)
    set(arg_VERSION "${CORVANE_VERSION}")
  endif()
  if(NOT DEFINED arg_NAME)
    set(arg_NAME "corvane-launcher")
  endif()
  if(NOT DEFINED arg_PRODUCT)
    set(arg_PRODUCT "Corvane launcher")
  endif()
  if(NOT DEFINED arg_DESCRIPTION)
    set(arg_DESCRIPTION "Corvane launcher")
  endif()
  if(NOT DEFINED arg_COPYRIGHT)
    set(arg_COPYRIGHT "Copyright (C) the corvane-launcher developers")
  endif()
  if(NOT DEFINED arg_COMPANY)
    set(arg_COMPANY "corvane-launcher")
  endif()

  # "v1.2.3", "1.2", "v0.2.1-rc1": the leading numbers, padded to four parts.
  string(REGEX MATCH "^v?([0-9]+)(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?" matched "${arg_VERSION}")
  if(NOT matched)
    message(FATAL_ERROR "corvane_windows_resources: version \"${arg_VERSION}\" has no number in it")
  endif()
  set(parts "${CMAKE_MATCH_1}")
  foreach(i 2 3 4)
    string(REPLACE "." "" part "${CMAKE_MATCH_${i}}")
    if(part STREQUAL "")
      set(part 0)
    endif()
    list(APPEND parts "${part}")
  endforeach()
  foreach(part IN LISTS parts)
    if(part GREATER 65535)
      message(FATAL_ERROR "corvane_windows_resources: version \"${arg_VERSION}\": ${part} does not fit in 16 bits")
    endif()
  endforeach()
  list(JOIN parts "." CORVANE_WIN_VERSION4)
  list(JOIN parts "," CORVANE_WIN_VERSION_COMMAS)

  # windres takes C strings: no quotes or backslashes in the texts.
  foreach(text NAME PRODUCT DESCRIPTION COPYRIGHT COMPANY)
    if(arg_${text} MATCHES "[\"\\\\]")
      message(FATAL_ERROR "corvane_windows_resources: ${text} may not hold quotes or backslashes")
    endif()
    set(CORVANE_WIN_${text} "${arg_${text}}")
  endforeach()

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}-resources")
  set(CORVANE_WIN_ICON "${dir}/icon.ico")
  set(CORVANE_WIN_MANIFEST "${dir}/${arg_NAME}.manifest")
  configure_file("${CORVANE_WIN_ASSETS}/windows/corvane-launcher.manifest.in" "${CORVANE_WIN_MANIFEST}" @ONLY)
  configure_file("${CORVANE_WIN_ASSETS}/windows/corvane-launcher.rc.in" "${dir}/resources.rc" @ONLY)

  find_program(CORVANE_CONVERT convert)
  if(NOT CORVANE_CONVERT)
    message(FATAL_ERROR "ImageMagick's convert makes the .ico: install imagemagick (tools/deps.sh)")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The 256-px frame a PNG, the smaller ones bitmaps (tools/windows/ico.py joins them).
  add_custom_command(OUTPUT "${CORVANE_WIN_ICON}"
    COMMAND "${CORVANE_CONVERT}" "${CORVANE_WIN_ASSETS}/icon.png" -resize 256x256 -depth 8
            -define png:exclude-chunks=date,time "PNG32:${dir}/icon-256.png"
    COMMAND "${CORVANE_CONVERT}" "${CORVANE_WIN_ASSETS}/icon.png"
            -define icon:auto-resize=64,48,32,24,16 "${dir}/icon-small.ico"
    COMMAND Python3::Interpreter "${CORVANE_WIN_ICO}" "${CORVANE_WIN_ICON}"
            "${dir}/icon-256.png" "${dir}/icon-small.ico"
    DEPENDS "${CORVANE_WIN_ASSETS}/icon.png" "${CORVANE_WIN_ICO}"
    COMMENT "Making the Windows icon"
    VERBATIM)
  # windres reads the icon and the manifest itself; the build does not see that on its own.
  set_source_files_properties("${dir}/resources.rc" PROPERTIES
    OBJECT_DEPENDS "${CORVANE_WIN_ICON};${CORVANE_WIN_MANIFEST}")
  target_sources(${target} PRIVATE "${dir}/resources.rc" "${CORVANE_WIN_ICON}")
endfunction()
