// The text a player copies to report a build: the build log's header and its last lines,
// with the home folder written as "~" so a user name does not travel with it. The log is
// read in two bounded pieces, however large it has grown.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr size_t reportLines = 200;

// `start`: the log's beginning (its header is its first three lines); `end`: its last part,
// starting at a line's beginning after the header. The header, then the last reportLines
// lines of `end`, every home folder as "~".
std::string reportText(std::string_view start, std::string_view end, std::string_view home);

// home replaced by "~" where it stands as a whole folder (followed by a separator, the end,
// or a character no folder name continues with); unchanged for an empty home or a root.
std::string tildeHome(std::string_view s, std::string_view home);

// The report of the log at path; nothing when it is not a regular file or cannot be read.
std::optional<std::string> readReport(const std::string& path, std::string_view home);
