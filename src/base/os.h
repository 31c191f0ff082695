// What differs between systems. `windows` is the running system's, fixed when the program is
// compiled; the functions whose rules differ (paths, launchers, commands) take an `osStyle`
// that defaults to this system's, so tests run the other system's rules by passing it.
#pragma once
#include <ctime>
#include <string>

#if defined(_WIN32)
inline constexpr bool windows = true;
#else
inline constexpr bool windows = false;
#endif

// Whose rules apply: "\" and drive letters, .cmd launchers, PowerShell's dialog on Windows;
// "/" alone, .sh launchers, zenity or kdialog elsewhere.
enum class osStyle { posix, windows };
inline constexpr osStyle hostStyle = windows ? osStyle::windows : osStyle::posix;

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
