// Installs the crash guard as the launcher does at start-up, then fails in the way its first
// argument names: "null" writes through a null pointer, "raise" raises an SEH exception of
// its own code, "throw" lets a C++ exception escape, "overflow" runs out of stack.
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "diag/log.h"

// Not inlined, so that the listing has a frame of its own for each.
__attribute__((noinline)) void writeThroughNull(volatile int* p) { *p = 1; }

__attribute__((noinline)) void raiseOwnCode() { RaiseException(0xE0C0FFEE, 0, 0, nullptr); }

__attribute__((noinline)) void throwAtStartUp() { throw std::runtime_error("thrown at start-up"); }

// Each call keeps a page of its own in use, so no call can be folded away.
__attribute__((noinline)) int recurseDeeper(int depth) {
  volatile char pad[4096];
  pad[depth % sizeof pad] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: keeps the recursion from being taken for an endless one
  return recurseDeeper(depth + 1) + pad[0];
}

int main(int argc, char** argv) {
  installGuard();
  const char* how = argc > 1 ? argv[1] : "";
  if (!std::strcmp(how, "null")) writeThroughNull(nullptr);
  if (!std::strcmp(how, "raise")) raiseOwnCode();
  if (!std::strcmp(how, "throw")) throwAtStartUp();
  if (!std::strcmp(how, "overflow")) return recurseDeeper(0);
  return 0;
}
