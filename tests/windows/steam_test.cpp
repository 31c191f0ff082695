// Steam's Windows side: -play's launcher started by its type and waited for, its exit code
// handed on; Steam running as the registry's ActiveProcess tells; SteamPath written with
// forward slashes found once; the shortcut's options for a .cmd in a folder with blanks.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "launch/launchers.h"
#include "launch/steam.h"
#include "windows/win.h"
// after windows.h, which it needs
#include <shellapi.h>

namespace {

const wchar_t kActive[] = L"Software\\Valve\\Steam\\ActiveProcess";

// Sets ActiveProcess\pid for the test and puts back what was there.
struct activeProcess {
  DWORD old = 0, size = sizeof old;
  bool had = RegGetValueW(HKEY_CURRENT_USER, kActive, L"pid", RRF_RT_REG_DWORD, nullptr, &old, &size) == ERROR_SUCCESS;
  void set(DWORD pid) { RegSetKeyValueW(HKEY_CURRENT_USER, kActive, L"pid", REG_DWORD, &pid, sizeof pid); }
  ~activeProcess() {
    if (had)
      set(old);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kActive, L"pid");
  }
};

}  // namespace

TEST(WindowsSteam, PlayWaitsForTheLauncherAndHandsOnItsCode) {
  wintest::tempFolder top{L"corvane steam "};
  std::filesystem::path bin = top.dir / L"bin";
  std::filesystem::create_directory(bin);
  std::filesystem::path launcher = bin / L"Play & Go (x).cmd";
  std::ofstream(launcher, std::ios::binary) << "@echo off\r\ncd > \"%~dp0played.txt\"\r\nexit /b 7\r\n";
  auto code = playInPlace(narrow(launcher.wstring()), top.path());
  ASSERT_TRUE(code) << code.error().text;
  EXPECT_EQ(*code, 7);
  // Waited for: the marker is there the moment it returns, written in the project folder.
  std::ifstream in(bin / L"played.txt");
  std::string cwd;
  std::getline(in, cwd);
  EXPECT_EQ(cwd, top.path());
  auto missing = playInPlace(top.path(L"gone.cmd"), top.path());
  EXPECT_FALSE(missing);
}

TEST(WindowsSteam, RunningIsALiveActiveProcess) {
  activeProcess a;
  a.set(GetCurrentProcessId());
  EXPECT_TRUE(steamRunning());
  a.set(0);  // what Steam leaves when it exits
  EXPECT_FALSE(steamRunning());
  // A pid no process has now: a Steam ended from outside leaves its own behind.
  a.set(0x7ffffff0);
  EXPECT_FALSE(steamRunning());
  // A live pid in a value of another type is not Steam's.
  DWORD self = GetCurrentProcessId();
  RegSetKeyValueW(HKEY_CURRENT_USER, kActive, L"pid", REG_BINARY, &self, sizeof self);
  EXPECT_FALSE(steamRunning());
}

// Playing in place closes the launcher's process once it ended, and asking whether Steam
// runs closes the process it opened, whatever the answer.
TEST(WindowsSteam, PlayAndTheRunningCheckLeaveNoHandleOpen) {
  wintest::tempFolder top{L"corvane steam "};
  std::filesystem::path launcher = top.dir / L"Play.cmd";
  std::ofstream(launcher, std::ios::binary) << "@echo off\r\nexit /b 3\r\n";
  activeProcess a;
  auto all = [&] {
    auto code = playInPlace(narrow(launcher.wstring()), top.path());
    EXPECT_TRUE(code && *code == 3);
    EXPECT_FALSE(playInPlace(top.path(L"gone.cmd"), top.path()));
    for (DWORD pid : {GetCurrentProcessId(), DWORD(0), DWORD(0x7ffffff0)}) {
      a.set(pid);
      (void)steamRunning();
    }
  };
  all();  // the first round loads what the shell and the registry keep for the process
  int processes = wintest::openHandles(L"Process"), keys = wintest::openHandles(L"Key");
  ASSERT_GT(keys, 0);  // the registry's roots, opened by the first round
  for (int i = 0; i < 3; i++) all();
  EXPECT_EQ(wintest::openHandles(L"Process"), processes);
  EXPECT_EQ(wintest::openHandles(L"Key"), keys);
}

TEST(WindowsSteam, SteamPathWithForwardSlashesIsFoundOnce) {
  wintest::tempFolder steam{L"corvane Steam "};
  std::filesystem::create_directories(steam.dir / L"userdata" / L"77" / L"config");
  std::filesystem::create_directories(steam.dir / L"userdata" / L"0");
  std::string forward = steam.path();
  for (char& c : forward)
    if (c == '\\') c = '/';
  auto roots = steamRoots([&](const std::string& ref) {
    if (ref == "HKCU\\Software\\Valve\\Steam\\SteamPath") return forward;
    if (ref == "HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam\\InstallPath") return steam.path();
    return std::string();
  });
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0], steam.path());
  EXPECT_EQ(steamAccounts(roots), std::vector<std::string>{steam.path(L"userdata\\77")});

  steamPlan p;
  p.exe = "C:\\Program Files\\corvane\\corvane-launcher.exe";
  p.project = steam.path(L"My Games\\tidewright-native");
  p.prefix = "-play ";
  p.launchers = {p.project + "\\bin\\Tidewright (corvane).cmd"};
  p.accounts = steamAccounts(roots);
  steamOutcome o = addToSteam(p);
  ASSERT_TRUE(o.problems.empty()) << o.problems[0].english;
  std::ifstream f(steam.dir / L"userdata" / L"77" / L"config" / L"shortcuts.vdf", std::ios::binary);
  auto top = decodeVdf(std::string((std::istreambuf_iterator<char>(f)), {}));
  ASSERT_TRUE(top);
  const auto& fields = vdfFind(*top, "shortcuts")->children.at(0).children;
  EXPECT_EQ(vdfFind(fields, "Exe")->text, "\"C:\\Program Files\\corvane\\corvane-launcher.exe\"");
  EXPECT_EQ(vdfFind(fields, "LaunchOptions")->text, "-play \"bin/Tidewright (corvane).cmd\"");
  EXPECT_EQ(vdfFind(fields, "StartDir")->text, "\"" + p.project + "\"");
  // The options read back as the program's own arguments would.
  int n = 0;
  std::wstring line = L"x.exe " + widen(vdfFind(fields, "LaunchOptions")->text);
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(narrow(argv[2]), "bin/Tidewright (corvane).cmd");
  LocalFree(argv);
}

// Points %APPDATA% at a folder for the test and puts back what was there.
struct appDataAt {
  std::wstring old;
  bool had = false;
  explicit appDataAt(const std::filesystem::path& dir) {
    std::wstring buf(32768, L'\0');
    DWORD n = GetEnvironmentVariableW(L"APPDATA", buf.data(), DWORD(buf.size()));
    had = n > 0 && n < buf.size();
    if (had) old = buf.substr(0, n);
    SetEnvironmentVariableW(L"APPDATA", dir.wstring().c_str());
  }
  ~appDataAt() { SetEnvironmentVariableW(L"APPDATA", had ? old.c_str() : nullptr); }
};

// The built program as Windows names it.
static std::string builtExe() {
  std::string exe = CORVANE_BINARY_DIR "/corvane-launcher.exe";
  if (exe.starts_with("/")) exe = "Z:" + exe;  // the build folder as Wine sees it
  for (char& c : exe)
    if (c == '/') c = '\\';
  return exe;
}

// The real program's -play: the launcher's exit code is the program's, a missing launcher a
// sentence and status 1. The program reads its state under %APPDATA%, set for it here.
TEST(WindowsSteam, PlayThroughTheProgram) {
  wintest::tempFolder top{L"corvane played "};
  std::filesystem::path project = top.dir / L"builds" / L"tidewright-native";
  std::filesystem::create_directories(project);
  std::filesystem::create_directories(top.dir / L"config" / L"corvane-launcher");
  std::string root = narrow((top.dir / L"builds").wstring());
  std::string json;
  for (char c : root) json += c == '\\' ? std::string("\\\\") : std::string(1, c);
  std::ofstream(top.dir / L"config" / L"corvane-launcher" / L"tidewright-native.json", std::ios::binary)
      << "{\"root\": \"" << json << "\", \"game\": \"\", \"built\": \"x\", \"picked\": null}";
  std::ofstream(project / L"Tidewright Isles (corvane).cmd", std::ios::binary)
      << "@echo off\r\ncd > \"%~dp0played.txt\"\r\nexit /b 7\r\n";
  std::string exe = builtExe();
  appDataAt appData(top.dir / L"config");
  auto played = wintest::runLine(widen(exe), L"corvane-launcher.exe -play");
  ASSERT_TRUE(played);
  EXPECT_EQ(played->code, 7u) << played->out;
  std::ifstream in(project / L"played.txt");
  std::string cwd;
  std::getline(in, cwd);
  EXPECT_EQ(cwd, narrow(project.wstring()));
  auto refused = wintest::runLine(widen(exe), L"corvane-launcher.exe -play \"Nope.cmd\"");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code, 1u);
  EXPECT_NE(refused->out.find("Tidewright Isles has no launcher called Nope.cmd."), std::string::npos) << refused->out;
}

// A portable copy: portable.txt beside the exe; its state, saved with the build root relative
// to the folder, is read from config there, the log goes there too, and the folder renamed
// still plays. %APPDATA% gets nothing.
TEST(WindowsSteam, PortableCopyPlaysWhereverItIs) {
  wintest::tempFolder top{L"corvane portable "};
  std::filesystem::path stick = top.dir / L"stick";
  std::filesystem::create_directories(stick / L"config");
  std::filesystem::create_directories(stick / L"corvane" / L"tidewright-native");
  std::filesystem::copy_file(std::filesystem::path(widen(builtExe())), stick / L"corvane-launcher.exe");
  std::ofstream(stick / L"portable.txt", std::ios::binary) << "";
  std::ofstream(stick / L"config" / L"tidewright-native.json", std::ios::binary)
      << "{\"root\": \"corvane\", \"game\": \"\", \"built\": \"x\", \"picked\": null}";
  std::ofstream(stick / L"corvane" / L"tidewright-native" / L"Tidewright Isles (corvane).cmd", std::ios::binary)
      << "@echo off\r\ncd > \"%~dp0played.txt\"\r\nexit /b 7\r\n";
  appDataAt appData(top.dir / L"appdata");
  for (std::filesystem::path at : {stick, top.dir / L"moved stick"}) {
    SCOPED_TRACE(narrow(at.wstring()));
    if (at != stick) std::filesystem::rename(stick, at);
    auto played = wintest::runLine((at / L"corvane-launcher.exe").wstring(), L"corvane-launcher.exe -play");
    ASSERT_TRUE(played);
    EXPECT_EQ(played->code, 7u) << played->out;
    std::filesystem::path project = at / L"corvane" / L"tidewright-native";
    std::ifstream in(project / L"played.txt");
    std::string cwd;
    std::getline(in, cwd);
    EXPECT_EQ(cwd, narrow(project.wstring()));
    std::ifstream log(at / L"config" / L"launcher.log", std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(text.find(" play " + narrow(project.wstring())), std::string::npos) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(top.dir / L"appdata" / L"corvane-launcher"));
}
