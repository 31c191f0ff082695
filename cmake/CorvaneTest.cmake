# corvane_test_timeout(test seconds): the test's time limit, a few times its usual length in an
# ordinary build, so a hang fails fast under its own name. Sanitized builds run slower (a
# thread-sanitized run takes up to 17 times as long), and so do the programs under Wine.
function(corvane_test_timeout test seconds)
  if(CORVANE_SANITIZE STREQUAL "thread")
    math(EXPR seconds "${seconds} * 5")
  elseif(CORVANE_SANITIZE STREQUAL "address" OR CMAKE_CROSSCOMPILING)
    math(EXPR seconds "${seconds} * 3")
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
endfunction()

# add_corvane_test(name SOURCES a.cpp b.cpp LIBS lib... [DISPLAY] [LABELS l...] [TIMEOUT s])
# One GoogleTest executable, registered with CTest. DISPLAY runs it under xvfb-run (in a
# cross build, under the display that tools/windows/test.sh starts for the whole run).
# TIMEOUT is its limit in seconds in an ordinary build (default 30; see corvane_test_timeout).
# Each test is also labelled with its folder under tests/ ("term", "app", ...). A build that
# sets CORVANE_TEST_FOLDERS (a list of those folders) builds and runs only their tests.
function(add_corvane_test name)
  cmake_parse_arguments(T "DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 30)
  endif()
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(skip FALSE)
  if(CORVANE_TEST_FOLDERS AND NOT folder IN_LIST CORVANE_TEST_FOLDERS)
    set(skip TRUE)
  endif()
  if(skip)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}" CORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(WIN32)
    target_compile_options(${name} PRIVATE -include "${CMAKE_SOURCE_DIR}/tests/compat/posix.h")
  endif()
  if(T_DISPLAY AND CMAKE_CROSSCOMPILING)
    # Through the emulator (Wine), on the one display that the cross test run provides:
    # Wine's own desktop process outlives a test and keeps the display it first met.
    add_test(NAME ${name} COMMAND ${name})
  elseif(T_DISPLAY)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1920x1200x24" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${folder};${T_LABELS}")
  corvane_test_timeout(${name} ${T_TIMEOUT})
  if(skip)
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)  # not built in this build
  endif()
  if(CORVANE_SANITIZER_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${CORVANE_SANITIZER_ENV}")
  endif()
endfunction()
