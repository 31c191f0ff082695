# Which layers' programs load libcurl: only net's and those above it. A layer below that
# links the network library again makes every test program of term, locate, launch and diag
# load it (and, with it, TLS) for nothing.
#   cmake -DOBJDUMP=<objdump> -DAPART="<program>;..." -DLINKED=<program> -P check_links.cmake
# fails naming each program of APART that needs libcurl, or LINKED when it does not (so the
# check cannot pass by reading nothing).
function(needs_curl program out)
  execute_process(COMMAND "${OBJDUMP}" -p "${program}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${program} failed")
  endif()
  if(dump MATCHES "NEEDED[ \t]+libcurl")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
set(faults "")
foreach(p IN LISTS APART)
  needs_curl("${p}" loads)
  if(loads)
    string(APPEND faults "${p}: links libcurl\n")
  endif()
endforeach()
needs_curl("${LINKED}" loads)
if(NOT loads)
  string(APPEND faults "${LINKED}: does not link libcurl\n")
endif()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "libcurl only from net up")
