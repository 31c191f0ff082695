// Installs the crash guard as the launcher does at start-up, then fails in the way its first
// argument names: "null" writes through a null pointer, "throw" lets a C++ exception escape,
// "overflow" runs out of stack, "heap" crashes inside the allocator with its lock held,
// "loader" crashes while another thread holds the dynamic loader's lock (in a library that
// loads for ever); "raise" raises an SEH exception of its own code, "jump" calls through a
// pointer to no code (Windows). Started by the
// guard as its reporter, it reports instead, as the launcher does.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "diag/log.h"

// Not inlined, so that the listing has a frame of its own for each; a last call is not made a
// jump (ownFrame), so the caller's frame stays too.
#define ownFrame noinline, optimize("no-optimize-sibling-calls")
__attribute__((noinline)) void writeThroughNull(volatile int* p) { *p = 1; }

__attribute__((noinline)) void throwAtStartUp() { throw std::runtime_error("thrown at start-up"); }

// Each call keeps a page of its own in use, so no call can be folded away.
__attribute__((noinline)) int recurseDeeper(int depth) {
  volatile char pad[4096];
  pad[depth % sizeof pad] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: keeps the recursion from being taken for an endless one
  return recurseDeeper(depth + 1) + pad[0];
}

#if defined(_WIN32)
__attribute__((ownFrame)) void raiseOwnCode() { RaiseException(0xE0C0FFEE, 0, 0, nullptr); }

__attribute__((ownFrame)) void jumpToNowhere() {
  using code = void (*)();
  code volatile nowhere = reinterpret_cast<code>(uintptr_t{0x10});
  nowhere();
}

// The process heap's lock taken, then a fault: whatever allocates from another thread waits.
__attribute__((ownFrame)) void crashInsideTheHeap() {
  HeapLock(GetProcessHeap());
  writeThroughNull(nullptr);
}
#else
// glibc's malloc finds the top chunk's size broken and aborts inside itself, holding its
// arena's lock (taken once a second thread has run).
__attribute__((noinline)) void crashInsideTheHeap() {
  std::thread([] {}).join();
  auto* p = static_cast<char*>(std::malloc(0x5000));
  auto* volatile topSize = reinterpret_cast<size_t*>(p + malloc_usable_size(p));
  *topSize = ~size_t(0xff);
  void* volatile more = std::malloc(0x10000);
  (void)more;
}

// Another thread loads a library whose constructor never returns, and so keeps the loader's
// lock; once it is held, a fault here.
__attribute__((noinline)) void crashWhileLoading() {
  int fds[2];
  if (pipe(fds) != 0) return;
  setenv("CRASH_BLOCKER_FD", std::to_string(fds[1]).c_str(), 1);
  std::thread([] { dlopen(BLOCKER, RTLD_NOW); }).detach();
  char c;
  if (read(fds[0], &c, 1) == 1) writeThroughNull(nullptr);
}
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (isCrashReport(args)) reportCrash(args);
  installGuard();
  const char* how = argc > 1 ? argv[1] : "";
  if (!std::strcmp(how, "null")) writeThroughNull(nullptr);
  if (!std::strcmp(how, "throw")) throwAtStartUp();
  if (!std::strcmp(how, "overflow")) return recurseDeeper(0);
  if (!std::strcmp(how, "heap")) crashInsideTheHeap();
#if defined(_WIN32)
  if (!std::strcmp(how, "raise")) raiseOwnCode();
  if (!std::strcmp(how, "jump")) jumpToNowhere();
#else
  if (!std::strcmp(how, "loader")) crashWhileLoading();
#endif
  return 0;
}
