// The system's folder dialog: which program shows it, running it in its own process and
// reading its answer. The App's choices (src/app/folder.cpp) run the ask on a task.
#include "locate/folder.h"

#if defined(_WIN32)
#include "base/wide.h"
#endif

#include "base/fs.h"
#include "base/os.h"
#include "base/text.h"

std::optional<term::command> folderDialog(const std::string& title, osStyle style) {
  if (style == osStyle::windows) {
    term::command c = term::Command(
        "powershell",
        {"-NoProfile", "-STA", "-Command",
         // Its answer in UTF-8: in the console's code page a folder like Zoë's comes back garbled.
         "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; "
         "Add-Type -AssemblyName System.Windows.Forms; $d = New-Object System.Windows.Forms.FolderBrowserDialog; "
         // Marked, so that a PowerShell that runs no script (a stub, a locked-down one) is told
         // from a cancel.
         "$d.Description = $env:PICK_TITLE; if ($d.ShowDialog() -eq 'OK') { '>' + $d.SelectedPath } else { '-' }"});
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

std::string dialogText(std::string_view out) {
  if (out.starts_with("\xEF\xBB\xBF")) out.remove_prefix(3);
  bool utf8 = true;
  for (size_t i = 0; i < out.size() && utf8;) {
    size_t at = i;
    utf8 = nextRune(out, i) != 0xFFFD || out.compare(at, 3, "\xEF\xBF\xBD") == 0;
  }
#if defined(_WIN32)
  if (!utf8 && !out.empty()) {
    // A PowerShell that kept the console's code page, which is the OEM one for its console.
    int n = MultiByteToWideChar(GetOEMCP(), 0, out.data(), static_cast<int>(out.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(GetOEMCP(), 0, out.data(), static_cast<int>(out.size()), w.data(), n);
    return narrow(w);
  }
#endif
  return std::string(out);
}

std::optional<std::string> askFolder(const term::command& dialog, bool marked) {
  auto r = dialog.run();
  if (!r) return std::nullopt;
  std::string text = trim(dialogText(r->output));
  if (!marked) return r->status == 0 ? pickedPath(text) : "";
  if (r->status != 0) return std::nullopt;
  if (text == "-") return "";
  if (text.starts_with(">")) return pickedPath(std::string_view(text).substr(1));
  return std::nullopt;
}

#if !defined(_WIN32)
std::optional<std::string> shellFolderPicker(const std::string&) { return std::nullopt; }
#endif
