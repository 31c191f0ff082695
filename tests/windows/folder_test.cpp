// The folder dialog's answer read back from a real process: a folder whose name has letters
// beyond ASCII arrives whole, whether the program wrote it in UTF-8, as the dialog is asked
// to, or in its console's code page. Where PowerShell gives no answer (Wine's is a stub) the
// shell's own picker opens: it is found on screen and answered from here.
#include <gtest/gtest.h>

#include <future>

#include "base/fs.h"
#include "locate/folder.h"
#include "windows/win.h"

namespace {

TEST(WindowsFolderDialog, AFolderNamedZoeRoundTrips) {
  wintest::tempFolder top;
  std::filesystem::create_directory(top.dir / L"Zo\u00eb");
  std::string zoe = top.path(L"Zo\u00eb");
  ASSERT_TRUE(isDir(zoe));
  struct row {
    const char* how;
    std::vector<std::string> args;
  } rows[] = {
      {"UTF-8", {"exit", "0", ">" + zoe + "\\"}},
      {"console code page", {"oem", ">" + zoe}},
  };
  for (const row& r : rows) {
    term::command dialog = term::Command(wintest::helperPath(), r.args);
    dialog.collect = true;
    std::string got = askFolder(dialog).value_or("(no answer)");
    EXPECT_EQ(got, zoe) << r.how;
    EXPECT_TRUE(isDir(got)) << r.how << ": " << got;
  }
}

bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(WindowsFolderDialog, WinesPowerShellGivesNoAnswer) {
  if (!underWine()) GTEST_SKIP() << "a real PowerShell would show its dialog";
  auto dialog = folderDialog("Where to build it");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(askFolder(*dialog), std::nullopt);
}

struct shown {
  std::wstring title;
  HWND found = nullptr;
};

// A visible window of this process with the title the picker was given.
BOOL CALLBACK findPicker(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<shown*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t text[256] = L"";
  GetWindowTextW(w, text, 256);
  if (owner == GetCurrentProcessId() && IsWindowVisible(w) && s->title == text) {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

TEST(WindowsFolderDialog, TheShellsPickerOpensAndIsCancelled) {
  const std::string title = "The folder Zo\u00eb files is installed in";
  auto answer = std::async(std::launch::async, [&] { return shellFolderPicker(title); });
  shown s{widen(title)};
  ASSERT_TRUE(wintest::within(std::chrono::seconds(20),
                              [&] {
                                EnumWindows(findPicker, reinterpret_cast<LPARAM>(&s));
                                return s.found != nullptr;
                              }))
      << "no picker titled " << title << " came up";
  PostMessageW(s.found, WM_COMMAND, IDCANCEL, 0);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(answer.get(), "");
}

// A folder typed into the picker's name box and taken with OK is the answer.
TEST(WindowsFolderDialog, TheShellsPickerAnswersTheTypedFolder) {
  wintest::tempFolder top;
  std::filesystem::create_directory(top.dir / L"Zo\u00eb");
  std::string zoe = top.path(L"Zo\u00eb");
  const std::string title = "Where to build it";
  auto answer = std::async(std::launch::async, [&] { return shellFolderPicker(title); });
  shown s{widen(title)};
  ASSERT_TRUE(wintest::within(std::chrono::seconds(20), [&] {
    EnumWindows(findPicker, reinterpret_cast<LPARAM>(&s));
    return s.found != nullptr;
  }));
  HWND edit = nullptr;
  ASSERT_TRUE(wintest::within(std::chrono::seconds(10), [&] {
    edit = FindWindowExW(s.found, nullptr, L"Edit", nullptr);
    if (!edit) {
      HWND combo = FindWindowExW(s.found, nullptr, L"ComboBox", nullptr);
      if (combo) edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
    }
    return edit != nullptr;
  }));
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(widen(zoe).c_str()));
  PostMessageW(s.found, WM_COMMAND, IDOK, 0);
  if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    PostMessageW(s.found, WM_COMMAND, IDCANCEL, 0);
    FAIL() << "OK did not close the picker";
  }
  EXPECT_EQ(answer.get(), zoe);
}

}  // namespace
