// The first line of a build log that reads as an error, for the fail screen: the real
// error is often hundreds of lines above the end, under warnings and the build tool's
// summary. Read from the log file, so its line number is the one a player finds there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// How much an error-looking line says: a compiler's "file:line: error:" says most, then the
// generic markers ("error:", "FAILED:", "npm ERR!", a Python traceback, "fatal:"); 0: none.
int errorRank(std::string_view line);

struct firstError {
  std::string text;  // the line, cut to maxErrorBytes
  int64_t line = 0;  // its number in the log, from 1; 0: no line reads as an error
};
inline constexpr size_t maxErrorBytes = 4096;
// The log's first line of the highest rank, read from the first `limit` bytes.
firstError findFirstError(const std::string& path, size_t limit = 64u << 20);
