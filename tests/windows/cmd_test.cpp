// A real .cmd setup under cmd.exe, given names that hold each of cmd's metacharacters: it
// receives each name whole as one argument, and nothing in a name runs. What cmd cannot be
// given safely is refused before anything starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "term/term.h"
#include "windows/win.h"

namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string unhex(const std::string& h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2) s += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return s;
}

// A setup in `folder` that writes its %1 and %2 as cmd hands them over, and passes %* on to
// argv_echo, which writes what a program started by it reads.
fs::path writeSetup(const fs::path& folder) {
  fs::create_directories(folder);
  fs::copy_file(wintest::beside(L"argv_echo.exe"), folder / L"argv_echo.exe", fs::copy_options::overwrite_existing);
  fs::path setup = folder / L"setup.cmd";
  std::ofstream(setup, std::ios::binary) << "@echo off\r\n"
                                            ">\"%~dp0one.txt\" echo [%1]\r\n"
                                            ">\"%~dp0two.txt\" echo [%2]\r\n"
                                            "\"%~dp0argv_echo.exe\" %* >\"%~dp0argv.txt\"\r\n";
  return setup;
}

// %1 as cmd gives it, written in brackets: the argument, in the quotes it came in when it
// needed them.
std::string unquoted(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return "not in brackets: " + s;
  s = s.substr(1, s.size() - 2);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// The arguments argv_echo read (CommandLineToArgvW's), without its own name.
std::vector<std::string> echoed(const fs::path& file) {
  std::vector<std::string> args;
  std::string out = readAll(file);
  for (size_t at = 0; at < out.size();) {
    size_t nl = out.find('\n', at);
    std::string l = out.substr(at, nl - at);
    at = nl == std::string::npos ? out.size() : nl + 1;
    if (l.rfind("shell ", 0) == 0) args.push_back(unhex(l.substr(6)));
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

long long runToEnd(std::unique_ptr<term::Proc>& p) {
  char buf[4096];
  while (p->Read(buf, sizeof buf) > 0) {
  }
  return p->Wait();
}

// Whatever a name would make were cmd to run a part of it.
bool anythingRan(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().wstring().rfind(L"pwned", 0) == 0) return true;
  return false;
}

const char* const kNames[] = {
    R"(C:\Games\Tom&Jerry)",
    "Tom&mkdir pwned1",
    "a|mkdir pwned2",
    "a>pwned3",
    "a<nul&mkdir pwned4",
    "A^B&mkdir;pwned5",
    "^&mkdir pwned6",
    "(mkdir pwned7)",
    "x)&mkdir pwned8&(",
    "hi! !PATH!",
    "a;b",
    "a,b",
    "a=b",
    "a b\tc",
    "it's {x} [y] ~z `w` +v @u #t $s",
    "",
    "Zoë 鍋",
};

// Started by Start (as a setup is) and by Command, directly and through "cmd /c".
TEST(WindowsCmdSetup, eachNameArrivesWholeAndNothingRuns) {
  wintest::tempFolder dir;
  fs::path base = dir.dir;
  for (const fs::path& folder : {base / L"plain", base / L"Tom&mkdir pwned0 (x) ^ !"}) {
    fs::path setup = writeSetup(folder);
    for (const char* name : kNames) {
      for (int how = 0; how < 3; ++how) {
        fs::remove(folder / L"one.txt");
        fs::remove(folder / L"two.txt");
        fs::remove(folder / L"argv.txt");
        std::string program = narrow(setup.wstring());
        std::vector<std::string> args{name, "second"};
        if (how == 2) {
          args.insert(args.begin(), {"/c", program});
          program = "cmd";
        }
        long long status = -1;
        if (how == 1) {
          auto r = term::Command(program, args).run();
          ASSERT_TRUE(r) << r.error().text;
          status = r->status;
        } else {
          auto p = term::Start(narrow(base.wstring()), program, args);
          ASSERT_TRUE(p) << p.error().text;
          status = runToEnd(*p);
        }
        std::string where =
            std::string(name) + " (way " + std::to_string(how) + ", in " + narrow(folder.wstring()) + ")";
        EXPECT_EQ(status, 0) << where;
        // cmd's echo writes in the console's code page: the program it started reads UTF-16.
        bool ascii =
            std::all_of(name, name + std::strlen(name), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
          EXPECT_EQ(unquoted(readAll(folder / L"one.txt")), name) << where;
        }
        EXPECT_EQ(unquoted(readAll(folder / L"two.txt")), "second") << where;
        EXPECT_EQ(echoed(folder / L"argv.txt"), (std::vector<std::string>{name, "second"})) << where;
        EXPECT_FALSE(anythingRan(base) || anythingRan(folder)) << where;
        if (HasFailure()) return;
      }
    }
  }
}

// A name with % (expanded even inside quotes) or a quote (which ends them) is refused with a
// sentence, and the setup never starts; so is a setup whose own path holds a %.
TEST(WindowsCmdSetup, refusesWhatCmdWouldRead) {
  wintest::tempFolder dir;
  fs::path plain = writeSetup(dir.dir / L"plain"), percent = writeSetup(dir.dir / L"100%PATH%");
  struct row {
    fs::path setup;
    std::string name;
  } rows[] = {{plain, "100%PATH% sure!"}, {plain, "50%"}, {plain, "say \"hi\"&mkdir pwned"}, {percent, "x"}};
  for (const row& r : rows) {
    auto p = term::Start(narrow(dir.dir.wstring()), narrow(r.setup.wstring()), {r.name});
    ASSERT_FALSE(p) << r.name;
    EXPECT_EQ(p.error().code, std::make_error_code(std::errc::invalid_argument)) << p.error().text;
    auto c = term::Command(narrow(r.setup.wstring()), {r.name}).run();
    ASSERT_FALSE(c) << r.name;
    EXPECT_FALSE(fs::exists(r.setup.parent_path() / L"one.txt")) << r.name;
  }
}

}  // namespace
