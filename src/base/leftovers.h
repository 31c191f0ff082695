// Files a background task removes once it is done with them (an archive being unpacked), for
// the window's close to remove in the task's place: the run ends by ending the process, so
// the task's own cleanup never runs then.
#pragma once
#include <string>

void holdUntilDone(const std::string& p);
void doneWith(const std::string& p);
// Removes every file still held, trying again for up to `waitMs` while one cannot go yet
// (Windows keeps a file that is open).
void removeLeftovers(int waitMs);
