// Release lists of GitHub projects: the newest published release and its manifest.
#pragma once
#include <string_view>

// True for an http or https address: the only kind the release button hands to the opener.
bool webAddress(std::string_view url);
