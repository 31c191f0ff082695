// The screenshot mode's sample data, shared with the tests that check its shapes.
#pragma once
#include <string>
#include <vector>

std::vector<std::string> sampleLines();
std::vector<std::string> sampleFailLines();
extern const char* const sampleReason;
