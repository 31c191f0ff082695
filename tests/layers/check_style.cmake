# The running system's style is a constant: `windows` and `hostStyle` are defined once, in
# base/os.h, and nothing assigns either, so no thread can see them change and a test runs the
# other system's rules by passing an osStyle, never by flipping a switch. The compiler refuses
# an assignment to the constants; this rule catches the way back, a switch made mutable again
# so that a test can flip it.
#   cmake "-DROOTS=<folder>;..." -P check_style.cmake   fails, naming each file and assignment.
foreach(root IN LISTS ROOTS)
  if(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "no folder ${root}")
  endif()
endforeach()
set(assigned "(^|[^A-Za-z0-9_.>\"'])(windows|hostStyle)[ \t]*=[^=][^\n;]*")
set(faults "")
set(n 0)
foreach(root IN LISTS ROOTS)
  file(GLOB_RECURSE files RELATIVE "${root}" "${root}/*.c" "${root}/*.cpp" "${root}/*.h" "${root}/*.in")
  foreach(f IN LISTS files)
    # The definition itself, and the other rules' fixtures of tests/layers.
    if(f STREQUAL "base/os.h" OR f MATCHES "^layers/fixtures/")
      continue()
    endif()
    math(EXPR n "${n} + 1")
    file(READ "${root}/${f}" text)
    string(REGEX MATCHALL "${assigned}" found "${text}")
    foreach(m IN LISTS found)
      string(STRIP "${m}" m)
      string(APPEND faults "${f}: the system's style assigned: ${m}\n")
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "${n} files, none assigns the system's style")
