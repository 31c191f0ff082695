# CORVANE_SANITIZE: build everything with a sanitizer. "address" is AddressSanitizer with
# UndefinedBehaviorSanitizer, "thread" is ThreadSanitizer, "fuzz" instruments for libFuzzer
# (clang) with both of the first; any report stops the program, so a test with one fails.
set(CORVANE_SANITIZE "" CACHE STRING "sanitizer build: address, thread, fuzz or empty")
set_property(CACHE CORVANE_SANITIZE PROPERTY STRINGS "" address thread fuzz)
if(CORVANE_SANITIZE STREQUAL "address")
  set(corvane_san -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(CORVANE_SANITIZE STREQUAL "thread")
  set(corvane_san -fsanitize=thread)
elseif(CORVANE_SANITIZE STREQUAL "fuzz")
  set(corvane_san -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
elseif(NOT CORVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CORVANE_SANITIZE: address, thread or fuzz, not ${CORVANE_SANITIZE}")
endif()
if(CORVANE_SANITIZE STREQUAL "fuzz")
  # Debian's clang cannot compile libstdc++'s <expected>; the fuzz build brings a small one.
  include(CheckCXXSourceCompiles)
  check_cxx_source_compiles("#include <expected>\nint main() { std::expected<int, int> e{1}; return *e - 1; }"
    CORVANE_HAS_EXPECTED)
  if(NOT CORVANE_HAS_EXPECTED)
    include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/fuzz/compat)
  endif()
endif()
if(corvane_san)
  # -O1 keeps the runs quick while the stacks stay readable.
  add_compile_options(${corvane_san} -fno-omit-frame-pointer -O1)
  add_link_options(${corvane_san})
endif()

# What the tests run with: stop at the first report, full stacks, and the suppressions of
# libraries outside our code (each with its reason, in the files beside this one).
set(corvane_supp "${CMAKE_CURRENT_LIST_DIR}")
if(CORVANE_SANITIZE STREQUAL "address")
  set(CORVANE_SANITIZER_ENV
    "ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${corvane_supp}/lsan.supp:print_suppressions=0")
elseif(CORVANE_SANITIZE STREQUAL "thread")
  set(CORVANE_SANITIZER_ENV
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${corvane_supp}/tsan.supp")
endif()
