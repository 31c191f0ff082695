// What the setup's tools cannot take in the build folder's path (the manifest's "paths"):
// checked on the start screen, so a folder they would fail in minutes later is refused
// before the build starts.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/manifest.h"

// The sentence refusing `folder` under the first rule it breaks; empty when it breaks none.
std::string folderRefusal(const std::vector<pathRule>& rules, std::string_view folder);
