// Hands a folder, a file or a web address to the system's opener and returns at once.
#pragma once
#include <string>

void open(const std::string& target);
