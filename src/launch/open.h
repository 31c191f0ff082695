// Handing a folder, a file or a web address to the system's opener. Fire and forget: a
// missing opener or a failed start shows nothing.
#pragma once
#include <string>

#include "term/term.h"

void open(const std::string& target);
// The opener for this system: rundll32's FileProtocolHandler on Windows, open on macOS,
// xdg-open elsewhere.
term::command openerCommand(const std::string& target);
