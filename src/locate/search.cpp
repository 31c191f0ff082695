// The game search: registry references first, then steamapps/common in each Steam library.
// The library file is read for its "path" values only. The registry is read on Windows
// alone; elsewhere regValue answers nothing and the Steam folders of that system are used.
#include "locate/search.h"

#include <re2/re2.h>

#include <cstring>
#include <vector>

#include "base/fs.h"
#include "base/lang.h"
#include "base/os.h"
#include "base/text.h"
#include "locate/game.h"

#if defined(_WIN32)
#include "base/wide.h"
#endif

// Splits from the right first, so the value name is cut off before the root is looked for.
// "HKCU\Software\Valve\Steam\SteamPath" gives value "SteamPath", then root "HKCU" and key
// "Software\Valve\Steam" from what remains.
std::optional<regRef> splitReference(std::string_view reference) {
  size_t last = reference.rfind('\\');
  if (last == std::string_view::npos) return std::nullopt;
  std::string_view keyPart = reference.substr(0, last);
  regRef r;
  r.value = std::string(reference.substr(last + 1));
  size_t first = keyPart.find('\\');
  // With no second backslash `first` is npos and substr takes the whole of keyPart: "HKLM\x"
  // yields root "HKLM", an empty key and value "x".
  r.root = std::string(keyPart.substr(0, first));
  if (first != std::string_view::npos) r.key = std::string(keyPart.substr(first + 1));
  if (r.root != "HKLM" && r.root != "HKCU") return std::nullopt;
  return r;
}

std::string regValue(const std::string& reference) {
#if defined(_WIN32)
  auto ref = splitReference(reference);
  if (!ref) return {};
  // splitReference lets only two roots through, so whatever is not HKLM here is HKCU.
  HKEY root = ref->root == "HKLM" ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY key;
  // No view flag: this 64-bit program sees the 64-bit view; WOW6432Node reaches the other.
  if (RegOpenKeyExW(root, widen(ref->key).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  std::wstring name = widen(ref->value);
  // A first guess of 64 bytes, 32 UTF-16 units. For longer data the call fails with
  // ERROR_MORE_DATA and leaves the needed byte count in `size`, which sizes the second read.
  std::vector<BYTE> buf(64);
  DWORD type = 0, size = static_cast<DWORD>(buf.size());
  LONG r = RegQueryValueExW(key, name.c_str(), nullptr, &type, buf.data(), &size);
  if (r == ERROR_MORE_DATA) {
    buf.resize(size);
    r = RegQueryValueExW(key, name.c_str(), nullptr, &type, buf.data(), &size);
  }
  RegCloseKey(key);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
  // `size` counts bytes, and the registry does not promise a terminating NUL. The text is
  // therefore copied by length and cut at the first NUL if there is one: 10 bytes make 5 units, 4
  // after the cut.
  std::wstring w(size / sizeof(wchar_t), L'\0');
  std::memcpy(w.data(), buf.data(), w.size() * sizeof(wchar_t));
  if (size_t nul = w.find(L'\0'); nul != std::wstring::npos) w.resize(nul);
  return narrow(w);  // a REG_EXPAND_SZ stays unexpanded
#else
  (void)reference;
  return {};
#endif
}

std::vector<std::string> steamCandidates(const regReader& reg, osStyle style) {
  if (style == osStyle::windows) {
    std::string user = reg("HKCU\\Software\\Valve\\Steam\\SteamPath");
    std::string machine = reg("HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam\\InstallPath");
    return {user, machine, "C:\\Program Files (x86)\\Steam"};
  }
  // `style` only sets Windows apart; between macOS and the rest the running system decides.
  std::string h = home();
  if (osName() == "darwin") return {joinPath(h, "Library/Application Support/Steam", style)};
  return {joinPath(h, ".local/share/Steam", style), joinPath(h, ".steam/steam", style),
          joinPath(h, ".var/app/com.valvesoftware.Steam/.local/share/Steam", style)};
}

std::vector<std::string> libraryPaths(std::string_view vdf) {
  // Compiled once and kept. Each match moves `rest` past itself, so paths come out in file order.
  static const RE2 vdfPath("\"path\"\\s+\"([^\"]+)\"");
  std::vector<std::string> out;
  re2::StringPiece rest(vdf.data(), vdf.size());
  std::string path;
  while (RE2::FindAndConsume(&rest, vdfPath, &path)) out.push_back(replaceAll(path, "\\\\", "\\"));
  return out;
}

std::vector<std::string> steamLibraries(const regReader& reg, osStyle style) {
  std::vector<std::string> out;
  for (const std::string& steam : steamCandidates(reg, style)) {
    if (!isDir(steam)) continue;
    // Added before its library file is read, so a Steam folder whose file cannot be read is still
    // searched.
    out.push_back(steam);
    auto text = readFile(joinPath(steam, "steamapps", "libraryfolders.vdf", style));
    if (!text) continue;
    for (std::string& lib : libraryPaths(*text)) out.push_back(std::move(lib));
  }
  return out;
}

std::pair<std::string, std::string> findGame(const manifest& m, const regReader& reg, osStyle style) {
  for (const std::string& ref : m.game.registry) {
    std::string dir = reg(ref);
    while (!dir.empty() && dir.back() == '\\') dir.pop_back();
    if (isGame(m, dir)) return {dir, tr("Found on this computer")};
  }
  // Without a folder name there is nothing to look for under steamapps/common, and the Steam
  // registry and disk reads are spared.
  if (m.game.steam.empty()) return {};
  for (const std::string& lib : steamLibraries(reg, style)) {
    // For library "D:\Games" this is "D:\Games\steamapps\common\" plus the manifest's folder name;
    // the first folder isGame accepts wins.
    std::string dir = joinPath(joinPath(lib, "steamapps", "common", style), m.game.steam, style);
    if (isGame(m, dir)) return {dir, tr("Found in your Steam library")};
  }
  return {};
}
