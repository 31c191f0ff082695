// The folder dialog as plain parts: which program shows it on this system, how its answer
// becomes a path, and one blocking ask. App::pickFolder runs the ask on a task of its own;
// nothing here touches the App or shows anything when the player cancels.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/os.h"
#include "term/term.h"

// The dialog command: PowerShell's folder browser on Windows (the title in PICK_TITLE, the
// answer in UTF-8, a path after ">", a cancel as "-"), else zenity when it is on PATH, else
// kdialog; nothing when none is there.
std::optional<term::command> folderDialog(const std::string& title, osStyle style = hostStyle);
// The dialog's output as a path: white space trimmed from both ends, then, when more than
// one character is left, every trailing "/" and "\" removed.
std::string pickedPath(std::string_view output);
// The dialog's answer as UTF-8, which it is asked to write: a leading byte-order mark is
// dropped; on Windows, bytes that are not UTF-8 are read in the OEM code page (a PowerShell
// that kept its console's), elsewhere they stay as they are.
std::string dialogText(std::string_view out);
// Runs the dialog and waits: the chosen path, empty on a cancel, none when the dialog gave
// no answer (it did not start; for Windows' `marked` answer also a non-zero exit, or output
// without the mark its script puts before a path or for a cancel). Unmarked, a non-zero
// exit is a cancel.
std::optional<std::string> askFolder(const term::command& dialog, bool marked = windows);
// The shell's own folder picker (IFileOpenDialog with FOS_PICKFOLDERS) on Windows, for when
// PowerShell gives no answer; answered as askFolder. None on other systems.
std::optional<std::string> shellFolderPicker(const std::string& title);
