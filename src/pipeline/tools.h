// The setup's tools ("needs"), looked up before anything is downloaded: a build that would
// stop minutes in for want of cmake stops at once, saying what to install.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/lang.h"

// Whether a command is found as the setup would find it: term::LookPath on the launcher's
// PATH (and PATHEXT on Windows), which the setup inherits.
bool onPath(const std::string& name);

// "The setup needs cmake and ninja, which are not installed." and the hint after it, when
// any of `needs` is not found; nothing when all are.
std::optional<sentence> missingTools(const std::vector<std::string>& needs, const std::string& hint,
                                     const std::function<bool(const std::string&)>& found = onPath);
