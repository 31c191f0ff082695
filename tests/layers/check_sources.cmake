# Six rules of the source folders that no compiler checks. No include climbs with "..": it
# would reach a header of any layer past the include paths that keep the layers apart. No
# thread is started but through base/thread.h, which gives each its room for the crash
# handler and turns a start the system refuses into an error. In the layers that hold the
# App (app, pipeline, ui, frame) work goes aside only through app/aside.h, which counts it and
# keeps it from an App that is gone; the one exception touches no App: the process-wide
# search for fallback fonts. No layer above app defines a function of App, so app/app.h
# declares only what app defines; what the layers above do with the record are their own
# free functions. The screens reach the build, the removal and the survey only through the
# calls the frame hands them (ui/screens.h), never by their pipeline headers. And libcurl
# and WinHTTP are reached only from net/, the one layer that links them.
#   cmake -DROOT=<folder> -P check_sources.cmake   fails, naming each file and what it holds.
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
if(NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "no folder ${ROOT}")
endif()
file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/*.c" "${ROOT}/*.cpp" "${ROOT}/*.h" "${ROOT}/*.in")
set(climb "#[ \t]*include[ \t]*[<\"][^\">\n]*\\.\\.[/\\\\]")
set(thread "std::j?thread[ \t]*[({]|std::thread[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({]|std::async|pthread_create|CreateThread|_beginthread")
set(detached "startDetached[ \t]*\\(")
set(appLayers "^(app|pipeline|ui|frame)/")
set(detachedAllowed app/aside.cpp ui/fallback.cpp)
set(member "App::~?[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(")
set(aboveApp "^(pipeline|ui|frame)/")
set(pastCalls "#[ \t]*include[ \t]*\"pipeline/(build|removing|survey)\\.h\"")
set(network "#[ \t]*include[ \t]*<(curl/[^>]*|winhttp\\.h)>")
set(faults "")
# Each match of `regex` in the file being read (f, text) is a fault named `what`, when the
# rule `applies` to that file.
function(rule regex what applies)
  if(NOT applies)
    return()
  endif()
  string(REGEX MATCHALL "${regex}" found "${text}")
  set(out "${faults}")
  foreach(m IN LISTS found)
    string(APPEND out "${f}: ${what}: ${m}\n")
  endforeach()
  set(faults "${out}" PARENT_SCOPE)
endfunction()
foreach(f IN LISTS files)
  file(READ "${ROOT}/${f}" text)
  set(outsideThread TRUE)
  set(inApp FALSE)
  set(aboveTheRecord FALSE)
  set(inUi FALSE)
  set(outsideNet TRUE)
  if(f STREQUAL "base/thread.cpp")
    set(outsideThread FALSE)
  endif()
  if(f MATCHES "${appLayers}" AND NOT f IN_LIST detachedAllowed)
    set(inApp TRUE)
  endif()
  if(f MATCHES "${aboveApp}")
    set(aboveTheRecord TRUE)
  endif()
  if(f MATCHES "^ui/")
    set(inUi TRUE)
  endif()
  if(f MATCHES "^net/")
    set(outsideNet FALSE)
  endif()
  rule("${climb}[^\n]*" "an include that climbs" TRUE)
  rule("${thread}" "a thread started outside base/thread.h" ${outsideThread})
  rule("${detached}" "work aside started outside app/aside.h" ${inApp})
  rule("${member}" "a function of App defined above app" ${aboveTheRecord})
  rule("${pastCalls}" "a pipeline action reached past buildCalls" ${inUi})
  rule("${network}" "a network library outside net/" ${outsideNet})
endforeach()
list(LENGTH files n)
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "${n} files, none breaks the rules")
