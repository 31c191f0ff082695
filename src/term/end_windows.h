// How a process ended on Windows, for Start's waiter, Command and whoever else waits for a
// process it started (playing a launcher in place).
#pragma once
#include <windows.h>

namespace term {

// Waits for the process to end; its exit code taken unsigned, or kNoStatus (GetLastError
// tells why) when the wait or the reading of the code fails: a failure, never a success.
long long endStatus(HANDLE process);

}  // namespace term
