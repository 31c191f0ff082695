// The screenshot mode's sample data, shared with the tests that check its shapes.
#pragma once
#include <string>
#include <vector>

#include "base/manifest.h"

std::vector<std::string> sampleLines();
std::vector<std::string> sampleFailLines();
extern const char* const sampleReason;
// A folder under the temp folder holding an empty file for each of the manifest's required
// files, as a Steam library would.
std::string sampleSteamGame(const manifest& m);
