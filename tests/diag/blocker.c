// A library whose loading never ends: its constructor tells the crasher through the pipe in
// CRASH_BLOCKER_FD that the dynamic loader's lock is now held, and then waits for ever.
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void holdTheLoader(void) {
  const char* fd = getenv("CRASH_BLOCKER_FD");
  if (fd && write(atoi(fd), "!", 1) == 1)
    for (;;) pause();
}
