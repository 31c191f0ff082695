// The folder dialog as plain parts: which program shows it on this system, how its answer
// becomes a path, and one blocking ask. App::pickFolder runs the ask on a task of its own;
// nothing here touches the App or shows anything when the player cancels.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "term/term.h"

// The dialog command for this system: PowerShell's folder browser on Windows (the title in
// PICK_TITLE, the answer in UTF-8), else zenity when it is on PATH, else kdialog; nothing when none is there.
std::optional<term::command> folderDialog(const std::string& title);
// The dialog's output as a path: white space trimmed from both ends, then, when more than
// one character is left, every trailing "/" and "\" removed.
std::string pickedPath(std::string_view output);
// The dialog's answer as UTF-8, which it is asked to write: a leading byte-order mark is
// dropped; on Windows, bytes that are not UTF-8 are read in the OEM code page (a PowerShell
// that kept its console's), elsewhere they stay as they are.
std::string dialogText(std::string_view out);
// Runs the dialog and waits: the chosen path, or empty on a cancel, a failure to start or a
// non-zero exit.
std::string askFolder(const term::command& dialog);
