// The screenshot mode's sample data, shared with the tests that check its shapes.
#pragma once
#include <string>
#include <vector>

#include "base/manifest.h"

std::vector<std::string> sampleLines();
std::vector<std::string> sampleFailLines();
extern const char* const sampleReason;
// The fail scene's first error and its line in the log.
extern const char* const sampleError;
inline constexpr long long sampleErrorLine = 373;
// A folder under the temp folder holding an empty file for each of the manifest's required
// files, as a Steam library would.
std::string sampleSteamGame(const manifest& m);
