// Handing a folder, a file or a web address to the system's opener. It returns once the
// opener started; what the opener does then is its own affair.
#pragma once
#include <string>

#include "base/error.h"
#include "base/os.h"
#include "term/term.h"

// An error means nothing was opened; its code is no_such_file_or_directory when this system
// has no opener installed at all.
Status open(const std::string& target);
// The opener: rundll32's FileProtocolHandler on Windows, open on macOS, xdg-open elsewhere,
// or `gio open` where only GLib's opener is installed.
term::command openerCommand(const std::string& target, osStyle style = hostStyle);
