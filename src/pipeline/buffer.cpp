// byteBuffer: malloc for small sizes, pages of their own (mmap, VirtualAlloc) past 64 KB.
#include "pipeline/buffer.h"

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace {
constexpr size_t ownPages = 64u << 10;

char* take(size_t size) {
  if (size < ownPages) return static_cast<char*>(std::malloc(size ? size : 1));
#if defined(_WIN32)
  return static_cast<char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
#else
  void* m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return m == MAP_FAILED ? nullptr : static_cast<char*>(m);
#endif
}

void give(char* p, size_t size) {
  if (!p) return;
  // The size must be the one take was given: it alone tells malloc's blocks from mapped pages.
  if (size < ownPages) return std::free(p);
#if defined(_WIN32)
  VirtualFree(p, 0, MEM_RELEASE);
#else
  munmap(p, size);
#endif
}
}  // namespace

bool byteBuffer::resize(size_t size) {
  if (size > cap) {
    // The old block goes before the new one is taken, so growing loses the content, and a failure
    // leaves the buffer empty.
    release();
    p = take(size);
    if (!p) return false;
    cap = size;
  }
  n = size;
  return true;
}

void byteBuffer::release() {
  // cap, not n: after resize(100000) then resize(10), n is 10 and would send mapped pages to free.
  give(p, cap);
  p = nullptr;
  n = cap = 0;
}
