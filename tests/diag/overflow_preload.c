// Loaded into the real launcher (LD_PRELOAD) by the guard test: curl_multi_perform called on
// any thread but the first runs out of stack there, as a fault deep inside a download or the
// update check would; on the first thread it is libcurl's own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

// Each call keeps a page of its own in use, so no call can be folded away.
__attribute__((noinline)) int overflowOffTheFirstThread(int depth) {
  volatile char pad[4096];
  pad[depth % sizeof pad] = (char)depth;
  if (depth < 0) return 0;  // never: keeps the recursion from being taken for an endless one
  return overflowOffTheFirstThread(depth + 1) + pad[0];
}

int curl_multi_perform(void* multi, int* running) {
  if (getpid() != (pid_t)syscall(SYS_gettid)) return overflowOffTheFirstThread(0);
  int (*real)(void*, int*);
  *(void**)&real = dlsym(RTLD_NEXT, "curl_multi_perform");
  return real(multi, running);
}
