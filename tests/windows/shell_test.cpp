// The shell's side of the launcher: play hands a launcher to ShellExecuteExW, desktop saves
// .lnk shortcuts through IShellLinkW. Launchers here are .cmd files that leave a marker in
// their own folder, named with the characters cmd would act on were the name parsed again.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <fstream>
#include <iterator>

#include "app/app.h"
#include "windows/win.h"

namespace {

using namespace std::chrono_literals;

const wchar_t kName[] = L"Play & Go ^ 100% (x).cmd";

struct launcherFolder {
  wintest::tempFolder top{L"corvane play "};
  std::filesystem::path dir = top.dir / L"My Games";

  launcherFolder() {
    std::filesystem::create_directory(dir);
    // The launcher writes where it runs and where it lies; these would run were its path
    // split at a blank or at "&".
    script(dir / kName, "played");
    script(dir / L"Play.cmd", "split at the first blank");
    script(dir / L"Go.cmd", "split at &");
    script(top.dir / L"My.cmd", "split in the folder");
  }
  static void script(const std::filesystem::path& p, const std::string& what) {
    std::ofstream(p, std::ios::binary) << "@echo off\r\n"
                                       << "cd > \"%~dp0" << what << ".txt\"\r\n";
  }
  std::string launcher() const { return narrow((dir / kName).wstring()); }
  bool has(const std::filesystem::path& p) const { return std::filesystem::exists(p); }
  // Waits for the launcher's marker; then no other script may have run.
  void expectPlayedAlone() const {
    // The marker is whole once its line has ended: cmd creates the file before it writes.
    auto written = [&] {
      std::ifstream in(dir / L"played.txt", std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      return text.ends_with("\n");
    };
    EXPECT_TRUE(wintest::within(20s, written)) << "the launcher did not run";
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(has(dir / L"split at the first blank.txt"));
    EXPECT_FALSE(has(dir / L"split at &.txt"));
    EXPECT_FALSE(has(top.dir / L"split in the folder.txt"));
    std::ifstream in(dir / L"played.txt");
    std::string cwd;
    std::getline(in, cwd);
    EXPECT_EQ(cwd, narrow(dir.wstring())) << "it runs in its own folder";
  }
};

TEST(WindowsPlay, runsALauncherWhoseNameCmdWouldSplit) {
  launcherFolder f;
  App a;
  a.play(f.launcher());
  EXPECT_EQ(a.msg, "Started Play & Go ^ 100% (x).");
  f.expectPlayedAlone();
}

TEST(WindowsPlay, aMissingLauncherIsReported) {
  wintest::tempFolder dir;
  App a;
  a.play(dir.path(L"gone.cmd"));
  EXPECT_EQ(a.msg, "Could not start it: " + systemText(ERROR_FILE_NOT_FOUND));
}

// A started launcher's process is closed once it ended (its waiting thread holds it until
// then), and a failed start holds none.
TEST(WindowsPlay, noHandleOutlivesTheGame) {
  launcherFolder f;
  App a;
  auto playOnce = [&] {
    std::filesystem::remove(f.dir / L"played.txt");
    a.play(f.launcher());
    f.expectPlayedAlone();
    a.play(narrow((f.dir / L"gone.cmd").wstring()));
  };
  playOnce();  // the first start loads what the shell keeps for the process
  int before = wintest::openHandles(L"Process");
  for (int i = 0; i < 3; i++) playOnce();
  EXPECT_TRUE(wintest::within(10s, [&] { return wintest::openHandles(L"Process") <= before; }))
      << wintest::openHandles(L"Process") << " process handles, " << before << " before";
}

// Wine's Desktop is the Unix home folder: there it is pointed at a temporary folder for the
// test through the user's shell folder value (the prefix is the test run's own; Wine 8 has
// no SHSetKnownFolderPath). On Windows the user's own Desktop is used, with names no one
// else has, and the shortcuts are removed.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

struct desktopFolder {
  wintest::tempFolder temp{L"corvane desktop "};
  std::vector<BYTE> old;
  DWORD oldType = 0;
  bool hadOld = false, moved = false;
  std::vector<std::filesystem::path> made;

  desktopFolder() {
    if (!underWine()) return;
    DWORD size = 0;
    hadOld = RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop", RRF_RT_ANY | RRF_NOEXPAND, &oldType, nullptr,
                          &size) == ERROR_SUCCESS;
    if (hadOld) {
      old.resize(size);
      RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop", RRF_RT_ANY | RRF_NOEXPAND, &oldType, old.data(),
                   &size);
    }
    std::wstring p = temp.dir.wstring();
    moved = RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop", REG_SZ, p.c_str(),
                            static_cast<DWORD>((p.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  ~desktopFolder() {
    std::error_code ec;
    for (const auto& m : made) std::filesystem::remove(m, ec);
    if (moved && hadOld)
      RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop", oldType, old.data(),
                      static_cast<DWORD>(old.size()));
    else if (moved)
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop");
  }
  std::filesystem::path path() const {
    PWSTR p = nullptr;
    std::filesystem::path d;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &p))) d = p;
    CoTaskMemFree(p);
    return d;
  }
};

struct linkRead {
  std::string target, dir, icon;
};

std::optional<linkRead> readLink(const std::filesystem::path& file) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return std::nullopt;
  std::optional<linkRead> out;
  IPersistFile* pf = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf))) &&
      SUCCEEDED(pf->Load(file.c_str(), STGM_READ))) {
    wchar_t buf[MAX_PATH * 2] = L"";
    linkRead r;
    if (SUCCEEDED(link->GetPath(buf, MAX_PATH * 2, nullptr, SLGP_RAWPATH))) r.target = narrow(buf);
    buf[0] = 0;
    if (SUCCEEDED(link->GetWorkingDirectory(buf, MAX_PATH * 2))) r.dir = narrow(buf);
    buf[0] = 0;
    int index = 0;
    if (SUCCEEDED(link->GetIconLocation(buf, MAX_PATH * 2, &index))) r.icon = narrow(buf);
    out = r;
  }
  if (pf) pf->Release();
  link->Release();
  return out;
}

TEST(WindowsShortcuts, savedOnTheDesktopAndReadBack) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  desktopFolder desk;
  if (underWine()) {
    ASSERT_EQ(desk.path(), desk.temp.dir) << "the Desktop could not be moved for the test";
  }
  launcherFolder f;
  // Two launchers of one title in different folders: the later one's shortcut stays.
  std::filesystem::create_directory(f.dir / L"older");
  launcherFolder::script(f.dir / L"older" / kName, "older");
  std::wstring unique = L"corvane test " + std::to_wstring(GetCurrentProcessId()) + L" é ";
  std::filesystem::path second = f.dir / (unique + L"(second).cmd");
  launcherFolder::script(second, "second");

  App a;
  a.launchers = {narrow((f.dir / L"older" / kName).wstring()), f.launcher(), narrow(second.wstring())};
  std::filesystem::path lnk1 = desk.path() / (std::wstring(kName, wcslen(kName) - 4) + L".lnk");
  std::filesystem::path lnk2 = desk.path() / (unique + L"(second).lnk");
  if (!underWine()) {
    ASSERT_FALSE(std::filesystem::exists(lnk1)) << "a shortcut of that name is on the desktop already";
  }
  desk.made = {lnk1, lnk2};
  a.desktop();  // on a task of its own; its sentence comes through `later`
  ASSERT_TRUE(wintest::within(20s, [&] {
    std::lock_guard<std::mutex> lk(a.mu);
    return !a.later.empty();
  }));
  std::vector<action> run;
  {
    std::lock_guard<std::mutex> lk(a.mu);
    run.swap(a.later);
  }
  for (auto& fn : run) fn();
  EXPECT_EQ(a.msg, "The shortcuts are on your desktop.");

  struct row {
    std::filesystem::path lnk;
    std::string target;
  };
  const row rows[] = {{lnk1, f.launcher()}, {lnk2, narrow(second.wstring())}};
  for (const row& r : rows) {
    auto got = readLink(r.lnk);
    ASSERT_TRUE(got) << "no shortcut " << narrow(r.lnk.wstring());
    EXPECT_EQ(got->target, r.target);
    EXPECT_EQ(got->dir, narrow(f.dir.wstring()));
    EXPECT_EQ(got->icon, "");  // none of its own: the desktop shows the launcher's icon
  }

  // The shortcut itself plays the launcher.
  a.play(narrow(lnk1.wstring()));
  EXPECT_EQ(a.msg, "Started Play & Go ^ 100% (x).");
  f.expectPlayedAlone();
  EXPECT_FALSE(std::filesystem::exists(f.dir / L"older" / L"older.txt"));
}

}  // namespace
