// What differs between systems at run time. `windows` is a variable, not a constant, so the
// Windows branches of pure logic run in the Linux tests too; nothing but tests changes it.
#pragma once
#include <ctime>
#include <string>

#if defined(_WIN32)
inline bool windows = true;
#else
inline bool windows = false;
#endif

// The running system's lower-case name: "windows", "darwin", "linux", ...
std::string osName();
// The processor architecture the program was built for, in the Go-style names a build log
// header carries ("amd64", "arm64", "386").
std::string archName();
// A moment as the player's clock reads it, through strftime ("%H:%M"); empty on failure.
std::string localTimeText(std::time_t t, const char* strftimeFormat);
// The same in UTC, and the same of a broken-down time.
std::string utcTimeText(std::time_t t, const char* strftimeFormat);
std::string timeText(const std::tm& t, const char* strftimeFormat);
