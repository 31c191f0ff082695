// The system's folder dialog: which program shows it, running it in its own process and
// reading its answer. The App's choices (src/app/folder.cpp) run the ask on a task.
#include "locate/folder.h"

#include "base/fs.h"
#include "base/os.h"
#include "base/text.h"

std::optional<term::command> folderDialog(const std::string& title) {
  if (windows) {
    term::command c = term::Command(
        "powershell",
        {"-NoProfile", "-STA", "-Command",
         "Add-Type -AssemblyName System.Windows.Forms; $d = New-Object System.Windows.Forms.FolderBrowserDialog; "
         "$d.Description = $env:PICK_TITLE; if ($d.ShowDialog() -eq 'OK') { $d.SelectedPath }"});
    c.env["PICK_TITLE"] = title;
    c.collect = true;
    return c;
  }
  std::optional<term::command> c;
  if (term::LookPath("zenity"))
    c = term::Command("zenity", {"--file-selection", "--directory", "--title=" + title});
  else if (term::LookPath("kdialog"))
    c = term::Command("kdialog", {"--title", title, "--getexistingdirectory"});
  if (c) c->collect = true;
  return c;
}

std::string pickedPath(std::string_view output) {
  std::string p = trim(output);
  if (p.size() > 1)
    while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  return p;
}

std::string askFolder(const term::command& dialog) {
  auto r = dialog.run();
  if (!r || r->status != 0) return {};
  return pickedPath(r->output);
}
