// regValue against the system's registry: values this test writes under a key of its own
// in HKCU (removed afterwards), and one value every system has in HKLM.
#include <gtest/gtest.h>

#include "base/manifest.h"
#include "locate/search.h"
#include "windows/win.h"

namespace {

class registry : public ::testing::Test {
 protected:
  std::wstring sub = L"Software\\corvane-test-" + std::to_wstring(GetCurrentProcessId());
  std::string ref = "HKCU\\" + narrow(sub) + "\\";
  HKEY key = nullptr;

  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    if (key) RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, sub.c_str());
  }
  // `bytes` as given: a string value may be stored with or without its final NUL.
  void set(const wchar_t* name, DWORD type, const void* data, size_t bytes) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes)),
              ERROR_SUCCESS);
  }
  void setText(const wchar_t* name, DWORD type, const std::wstring& s, bool withNul = true) {
    set(name, type, s.c_str(), (s.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
  }
};

TEST_F(registry, valuesAsTheReferenceNamesThem) {
  std::wstring longPath = L"D:\\Games\\" + std::wstring(200, L'x') + L"\\Spiel ünd Spaß";
  setText(L"Path", REG_SZ, L"C:\\Games\\Röm Game");
  setText(L"Long", REG_SZ, longPath);  // longer than the first read's buffer
  setText(L"Bare", REG_SZ, L"C:\\No Terminator", false);
  setText(L"Embedded", REG_SZ, std::wstring(L"C:\\First\0Second", 15));
  setText(L"Expand", REG_EXPAND_SZ, L"%ProgramFiles%\\Game");
  setText(L"", REG_SZ, L"the default value");
  setText(L"Empty", REG_SZ, L"");
  DWORD number = 42;
  set(L"Number", REG_DWORD, &number, sizeof number);
  setText(L"Multi", REG_MULTI_SZ, std::wstring(L"C:\\a\0C:\\b\0", 11));
  const wchar_t raw[] = L"C:\\Bytes";
  set(L"Binary", REG_BINARY, raw, sizeof raw);

  struct row {
    std::string ref, want;
  };
  const row rows[] = {
      {ref + "Path", "C:\\Games\\Röm Game"},
      {ref + "Long", narrow(longPath)},
      {ref + "Bare", "C:\\No Terminator"},
      {ref + "Embedded", "C:\\First"},           // up to the first NUL
      {ref + "Expand", "%ProgramFiles%\\Game"},  // left unexpanded
      {ref, "the default value"},                // no value name: the key's default
      {ref + "path", "C:\\Games\\Röm Game"},     // value names ignore case, as Windows does
      {ref + "Empty", ""},
      {ref + "Number", ""},  // not a string
      {ref + "Multi", ""},
      {ref + "Binary", ""},
      {ref + "Missing", ""},
      {ref + "NoSuchKey\\Path", ""},
      {"HKXX\\" + narrow(sub) + "\\Path", ""},  // no such root
      {"hkcu\\" + narrow(sub) + "\\Path", ""},  // roots are written exactly
      {"HKEY_CURRENT_USER\\" + narrow(sub) + "\\Path", ""},
      {"Path", ""},
  };
  for (const row& r : rows) EXPECT_EQ(regValue(r.ref), r.want) << r.ref;
}

TEST(registryMachine, readsTheLocalMachineRoot) {
  wchar_t buf[MAX_PATH];
  DWORD size = sizeof buf;
  ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir",
                         RRF_RT_REG_SZ, nullptr, buf, &size),
            ERROR_SUCCESS);
  std::string want = narrow(buf);
  EXPECT_FALSE(want.empty());
  EXPECT_EQ(regValue("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ProgramFilesDir"), want);
}

// The search end to end: an installer's folder value with its trailing backslash finds the game.
TEST_F(registry, findGameFollowsAnInstallFolderValue) {
  wintest::tempFolder dir;
  HANDLE f = CreateFileW((dir.dir / L"game.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  setText(L"InstallDir", REG_SZ, dir.dir.wstring() + L"\\");
  manifest m;
  m.game.files = {"game.exe"};
  m.game.registry = {ref + "Missing", ref + "InstallDir"};
  auto [folder, how] = findGame(m);
  EXPECT_EQ(folder, dir.path());
  EXPECT_EQ(how, "Found on this computer");
}

}  // namespace
