// Internal to src/term on Windows: how a process ended, for Start's waiter and Command.
#pragma once
#include <windows.h>

namespace term {

// Waits for the process to end; its exit code taken unsigned, or kNoStatus (GetLastError
// tells why) when the wait or the reading of the code fails: a failure, never a success.
long long endStatus(HANDLE process);

}  // namespace term
