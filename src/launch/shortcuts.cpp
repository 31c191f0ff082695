// Desktop shortcuts and the opener. Windows shortcuts are written in-process through the
// shell's link object (starting PowerShell would freeze the window for seconds); elsewhere
// desktop entry files go to the applications menu and the desktop.
#include "launch/shortcuts.h"

#include "base/fs.h"
#include "base/lang.h"
#include "base/os.h"
#include "base/text.h"
#include "launch/launchers.h"
#include "launch/open.h"
#include "term/term.h"

#if defined(_WIN32)
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include "base/wide.h"
#endif

std::string entryEscape(std::string_view s) {
  std::string out;
  if (!s.empty() && s[0] == ' ') {
    out += "\\s";  // a reader trims a leading space
    s.remove_prefix(1);
  }
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string execValue(std::string_view path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return replaceAll(entryEscape(quoted), "%", "%%");
}

std::string desktopEntry(const std::string& launcher) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         entryEscape(launcherTitle(launcher, osStyle::posix)) +
         "\n"
         "Exec=" +
         execValue(launcher) +
         "\n"
         "Path=" +
         entryEscape(dirName(launcher, osStyle::posix)) +
         "\n"
         "Terminal=false\n";
}

std::string entryFile(const std::string& project, const std::string& launcher) {
  return project + "-" + slug(launcherTitle(launcher, osStyle::posix)) + ".desktop";
}

std::vector<shortcut> shortcutPlan(const std::string& desktopDir, const std::vector<std::string>& launchers) {
  const osStyle win = osStyle::windows;
  std::vector<shortcut> out;
  for (const std::string& l : launchers)
    out.push_back({joinPath(desktopDir, launcherTitle(l, win) + ".lnk", win), l, dirName(l, win)});
  return out;
}

#if !defined(_WIN32)
// The entry, 0755, in place of whatever is there: a FIFO or a link is replaced, never opened.
static Status writeEntry(const std::string& path, const std::string& text) {
  if (auto w = replaceFile(path, text, 0755); !w) return fail(wrap(path + ": ", w.error()));
  return {};
}
#endif

#if defined(_WIN32)
// Saves one .lnk through IShellLinkW and IPersistFile; the HRESULT of the first failed step.
static HRESULT saveShortcut(const shortcut& s) {
  IShellLinkW* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr)) return hr;
  IPersistFile* file = nullptr;
  std::wstring target = widen(s.target), dir = widen(s.dir), path = widen(s.file);
  hr = link->SetPath(target.c_str());
  if (SUCCEEDED(hr)) hr = link->SetWorkingDirectory(dir.c_str());
  if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(hr)) hr = file->Save(path.c_str(), TRUE);
  if (file) file->Release();
  link->Release();
  return hr;
}
#endif

#if defined(_WIN32)
static Result<std::string> desktopFolder() {
  PWSTR where = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &where);
  std::string desk = SUCCEEDED(hr) && where ? narrow(where) : std::string();
  CoTaskMemFree(where);
  if (FAILED(hr)) return fail(winError(static_cast<DWORD>(hr)));
  return desk;
}
#else
// The applications menu, and the desktop where xdg-user-dir names one that is there.
static std::vector<std::string> entryFolders() {
  std::vector<std::string> dirs{joinPath(home(), ".local/share/applications")};
  term::command ask = term::Command("xdg-user-dir", {"DESKTOP"});
  ask.collect = true;
  if (auto r = ask.run(); r && r->status == 0)
    if (std::string d = trim(r->output); isDir(d)) dirs.push_back(d);
  return dirs;
}
#endif

Result<std::string> makeShortcuts(const std::string& project, const std::vector<std::string>& launchers) {
#if defined(_WIN32)
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  auto desk = desktopFolder();
  if (!desk) return fail(desk.error());
  for (const shortcut& s : shortcutPlan(*desk, launchers)) {
    if (HRESULT hr = saveShortcut(s); FAILED(hr)) return fail(winError(static_cast<DWORD>(hr), s.file + ": "));
  }
  (void)project;
  return std::string(tr("The shortcuts are on your desktop."));
#else
  std::vector<std::string> dirs = entryFolders();
  for (const std::string& l : launchers) {
    std::string text = desktopEntry(l), file = entryFile(project, l);
    for (const std::string& dir : dirs) {
      (void)makeDirs(dir, 0755);  // a folder that cannot be made fails at the write below
      if (auto w = writeEntry(joinPath(dir, file), text); !w) return fail(w.error());
    }
  }
  return std::string(tr("The shortcuts are in your applications menu and on the desktop."));
#endif
}

std::vector<std::string> shortcutFiles(const std::string& project, const std::vector<std::string>& launchers) {
  std::vector<std::string> out;
#if defined(_WIN32)
  auto desk = desktopFolder();
  if (!desk) return out;
  for (const shortcut& s : shortcutPlan(*desk, launchers)) out.push_back(s.file);
  (void)project;
#else
  for (const std::string& dir : entryFolders())
    for (const std::string& l : launchers) out.push_back(joinPath(dir, entryFile(project, l)));
#endif
  return out;
}

term::command openerCommand(const std::string& target, osStyle style) {
  if (style == osStyle::windows) return term::Command("rundll32", {"url.dll,FileProtocolHandler", target});
  if (osName() == "darwin") return term::Command("open", {target});
  if (!term::LookPath("xdg-open") && term::LookPath("gio")) return term::Command("gio", {"open", target});
  return term::Command("xdg-open", {target});
}

Status open(const std::string& target) {
  term::command c = openerCommand(target);
  if (!windows && !term::LookPath(c.name))
    return fail(Error(c.name == "open" ? "open is not installed" : "neither xdg-open nor gio is installed",
                      std::make_error_code(std::errc::no_such_file_or_directory)));
  return c.spawn();
}
