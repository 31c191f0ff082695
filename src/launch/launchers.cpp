// The launcher list and starting a launcher. The build folder part of the pattern is taken
// literally, so a build root whose name holds "[" or "*" still finds its launchers. play
// returns once the program exists; a task reaps it and nothing watches the game.
#include "launch/launchers.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/fs.h"
#include "base/os.h"
#include "base/text.h"
#include "base/thread.h"
#include "locate/pattern.h"
#include "term/term.h"

#if defined(_WIN32)
#include <windows.h>
#include <objbase.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "base/handle.h"
#include "base/wide.h"
#include "term/end_windows.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Exists without following a link in the last element.
bool present(const std::string& p) {
  std::error_code ec;
  auto st = std::filesystem::symlink_status(nativePath(p), ec);
  return !ec && std::filesystem::exists(st);
}

}  // namespace

std::vector<std::string> expand(const std::string& dir, const std::string& pattern) {
  std::string full = joinPath(dir, pattern);
  // Where the literal build folder ends in the cleaned path (a pattern climbing out of it
  // with ".." leaves no literal part).
  size_t lit = 0;
  if (!dir.empty()) {
    std::string base = cleanPath(dir);
    if (full == base)
      lit = full.size();
    else if (full.starts_with(base) && (isSep(base.back()) || isSep(full[base.size()])))
      lit = base.size();
  }
  std::vector<std::string_view> elems;
  size_t firstWild = std::string::npos, wildAt = 0;
  for (size_t i = lit; i < full.size();) {
    while (i < full.size() && isSep(full[i])) i++;
    size_t j = i;
    while (j < full.size() && !isSep(full[j])) j++;
    if (j == i) break;
    std::string_view el(full.data() + i, j - i);
    if (firstWild == std::string::npos && hasWildcard(el)) firstWild = elems.size(), wildAt = i;
    elems.push_back(el);
    i = j;
  }
  if (firstWild == std::string::npos)
    return present(full) ? std::vector<std::string>{full} : std::vector<std::string>{};
  for (size_t k = firstWild; k < elems.size(); k++)
    if (malformed(elems[k])) return {};
  std::vector<std::string> reached{cleanPath(full.substr(0, wildAt))};
  for (size_t k = firstWild; k < elems.size(); k++) {
    std::vector<std::string> next;
    for (const std::string& folder : reached) {
      if (!isDir(folder)) continue;
      for (const std::string& name : listDir(folder))
        if (match(elems[k], name)) next.push_back(joinPath(folder, name));
    }
    reached = std::move(next);
  }
  return reached;
}

std::string extension(std::string_view path, osStyle style) {
  size_t start = path.size();
  while (start > 0 && !isSep(path[start - 1], style)) start--;
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < start) return {};
  return lower(path.substr(dot));
}

std::string launcherTitle(std::string_view path, osStyle style) {
  size_t start = path.size();
  while (start > 0 && !isSep(path[start - 1], style)) start--;
  std::string_view name = path.substr(start);
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string playName(std::string_view p, osStyle style) {
  size_t end = p.size();
  while (end > 0 && isSep(p[end - 1], style)) end--;
  size_t at = end;
  while (at > 0 && !isSep(p[at - 1], style)) at--;
  std::string_view name = p.substr(at, end - at);
  // The extension is taken from the whole path, so a trailing separator leaves none.
  std::string_view ext;
  for (size_t i = p.size(); i > 0 && !isSep(p[i - 1], style); i--)
    if (p[i - 1] == '.') {
      ext = p.substr(i - 1);
      break;
    }
  if (!ext.empty() && name.ends_with(ext)) name.remove_suffix(ext.size());
  if (name.ends_with("(corvane)")) name.remove_suffix(9);
  return trim(name);
}

bool isLauncher(std::string_view path, osStyle style) {
  std::string ext = extension(path, style);
  if (style == osStyle::windows) return ext == ".cmd" || ext == ".lnk" || ext == ".bat";
  return ext == ".sh" || ext == ".command";
}

std::vector<std::string> keepLaunchers(std::vector<std::string> matches, osStyle style) {
  std::erase_if(matches, [style](const std::string& p) { return !isLauncher(p, style); });
  std::sort(matches.begin(), matches.end());
  return matches;
}

std::vector<std::string> launchersIn(const std::string& dir, const std::string& play) {
  return keepLaunchers(expand(dir, play));
}

std::string pickLauncher(const std::vector<std::string>& launchers, const std::string& dir, std::string_view name,
                         osStyle style) {
  if (launchers.empty()) return {};
  if (name.empty()) return launchers.front();
  const bool win = style == osStyle::windows;
  std::string base = cleanPath(dir, style);
  auto relative = [&](const std::string& l) {
    if (!l.starts_with(base) || l.size() <= base.size() || !isSep(l[base.size()], style)) return std::string();
    std::string rel = l.substr(base.size() + 1);
    return win ? replaceAll(rel, "\\", "/") : rel;
  };
  std::string wanted = win ? replaceAll(std::string(name), "\\", "/") : std::string(name);
  for (const std::string& l : launchers)
    if (relative(l) == wanted) return l;
  for (const std::string& l : launchers)
    if (baseName(l, style) == name) return l;
  for (const std::string& l : launchers)
    if (launcherTitle(l, style) == name) return l;
  return {};
}

#if defined(_WIN32)
// ShellExecuteExW opens the file by its type as cmd's start would (a .cmd gets its own
// console, a .lnk is followed) without a command line that cmd parses again. The process's
// handle, or none when the shell handed the file to a program already running.
static Result<unique_handle> openByType(const std::string& path, const std::string& dir) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring file = widen(path), folder = widen(dir);
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  sei.lpVerb = L"open";
  sei.lpFile = file.c_str();
  sei.lpDirectory = folder.c_str();
  sei.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&sei)) return fail(winError(GetLastError()));
  return unique_handle(sei.hProcess);
}
#else
// The launcher as a path /bin/sh can run, or why not: /bin/sh starts whatever it is given
// and then fails unseen, so a launcher that is gone is told here.
static Result<std::string> runnable(const std::string& path) {
  std::string file = absolutePath(path);
  struct stat sb;
  if (::stat(file.c_str(), &sb) != 0) return fail(sysError(errno, file + ": "));
  if (!S_ISREG(sb.st_mode)) return fail(file + ": not a file");
  return file;
}
#endif

Result<int> playInPlace(const std::string& path, const std::string& dir) {
#if defined(_WIN32)
  auto h = openByType(path, dir);
  if (!h) return fail(h.error());
  if (!*h) return 0;
  long long status = term::endStatus(h->get());
  DWORD err = GetLastError();
  h->reset();
  if (status == term::kNoStatus) return fail(winError(err, "waiting for " + path + ": "));  // never exit 0
  return int(status);
#else
  auto file = runnable(path);
  if (!file) return fail(file.error());
  if (::chdir(dir.c_str()) != 0) return fail(sysError(errno, "chdir " + dir + ": "));
  const char* argv[] = {"/bin/sh", file->c_str(), nullptr};
  ::execv("/bin/sh", const_cast<char* const*>(argv));
  return fail(sysError(errno, "/bin/sh: "));
#endif
}

Status startLauncher(const std::string& path) {
#if defined(_WIN32)
  auto opened = openByType(path, dirName(path));
  if (!opened) return fail(opened.error());
  if (*opened) {
    // Shared, since a std::function is copied: whichever copy goes last closes it, the
    // thread's after the game ended, or the refused start's at once (the game runs on; only
    // the wait is given up).
    auto game = std::make_shared<unique_handle>(std::move(*opened));
    (void)startDetached([game] { WaitForSingleObject(game->get(), INFINITE); });
  }
  return {};
#else
  auto file = runnable(path);
  if (!file) return fail(file.error());
  term::command c = term::Command("/bin/sh", {*file});
  c.dir = dirName(*file);
  if (auto r = c.spawn(); !r) return fail(r.error());
  return {};
#endif
}
