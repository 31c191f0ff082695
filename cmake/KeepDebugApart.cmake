# CPack runs this after it has installed into its staging folder and before it packs: the
# program's debug information goes to <package file name>.debug beside the package, the
# program keeps its symbols (the crash report names functions by them) and a .gnu_debuglink
# naming that file, so a debugger finds it. Packages stay small; crash stacks stay readable.
# Set by Packaging.cmake: CPACK_CORVANE_OBJCOPY, CPACK_CORVANE_PROGRAM (the program's file name).
if(NOT CPACK_CORVANE_OBJCOPY)
  message(FATAL_ERROR "CMake found no objcopy for this toolchain: the debug information cannot be kept apart")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/${CPACK_CORVANE_PROGRAM}$")
list(LENGTH staged count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "no single ${CPACK_CORVANE_PROGRAM} in ${CPACK_TEMPORARY_DIRECTORY}: ${staged}")
endif()
set(debug "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.debug")
execute_process(COMMAND "${CPACK_CORVANE_OBJCOPY}" --only-keep-debug "${staged}" "${debug}"
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CPACK_CORVANE_OBJCOPY}" --strip-debug "--add-gnu-debuglink=${debug}" "${staged}"
  COMMAND_ERROR_IS_FATAL ANY)
message(STATUS "debug information in ${debug}")
