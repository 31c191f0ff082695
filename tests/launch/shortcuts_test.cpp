// Shortcuts and the opener: the Exec value read back by the Desktop Entry rules gives the
// launcher's path and nothing else, the entry's exact lines and file name, the Windows
// shortcut list, desktop() writing into the applications and desktop folders, and open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "launch/open.h"
#include "launch/shortcuts.h"
#include "locate/stubs.h"

namespace fs = std::filesystem;
using list = std::vector<std::string>;

// How a desktop environment reads an Exec value: string escapes first, "%%" as "%", then
// the quoted arguments with \" \` \$ \\ inside double quotes. Unquoted text splits at spaces.
static list execArguments(const std::string& value) {
  std::string s;
  for (size_t i = 0; i < value.size(); i++) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char e = value[++i];
      s += e == 's' ? ' ' : e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
    } else
      s += value[i];
  }
  std::string t;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%')
      i++;
    else if (s[i] == '%')
      return {"<field code>"};
    t += s[i];
  }
  list args;
  std::string cur;
  bool quoted = false, any = false;
  for (size_t i = 0; i < t.size(); i++) {
    char c = t[i];
    if (quoted && c == '\\' && i + 1 < t.size() && std::string("\"`$\\").find(t[i + 1]) != std::string::npos)
      cur += t[++i];
    else if (quoted && (c == '`' || c == '$' || c == '\\'))
      return {"<unescaped " + std::string(1, c) + ">"};
    else if (c == '"')
      quoted = !quoted, any = true;
    else if (!quoted && c == ' ') {
      if (any) args.push_back(cur);
      cur.clear(), any = false;
    } else
      cur += c, any = true;
  }
  if (quoted) return {"<unclosed quote>"};
  if (any) args.push_back(cur);
  return args;
}

TEST(DesktopEntry, ExecRunsThatPathOnly) {
  EXPECT_EQ(execValue("/home/u/builds/project/Title (x).sh"), "\"/home/u/builds/project/Title (x).sh\"");
  EXPECT_EQ(execValue("/a/b\\c.sh"), "\"/a/b\\\\\\\\c.sh\"");  // one backslash takes four characters
  EXPECT_EQ(execValue("/a/100%.sh"), "\"/a/100%%.sh\"");
  for (const char* p :
       {"/home/u/Title (x).sh", "/a/b\\c.sh", "/a/\"quoted\" x.sh", "/a/$(reboot).sh", "/a/`id`.sh", "/a/$HOME.sh",
        "/a/100% %f.sh", "/a/two\nlines.sh", "/a/tab\there.sh", "/a/\\\"; rm -rf ~ \".sh", "/a/ends\\"})
    EXPECT_EQ(execArguments(execValue(p)), list{p}) << p;
}

TEST(DesktopEntry, TextAndFileName) {
  std::string l = "/home/u/builds/project/Title (x).sh";
  EXPECT_EQ(desktopEntry(l),
            "[Desktop Entry]\nType=Application\nName=Title (x)\nExec=\"/home/u/builds/project/Title (x).sh\"\n"
            "Path=/home/u/builds/project\nTerminal=false\n");
  EXPECT_EQ(entryFile("project", l), "project-title-x.desktop");
  // A line break in a name stays inside its line instead of starting a new key.
  EXPECT_EQ(desktopEntry("/b/x\nExec=evil.sh"),
            "[Desktop Entry]\nType=Application\nName=x\\nExec=evil\nExec=\"/b/x\\nExec=evil.sh\"\nPath=/b\n"
            "Terminal=false\n");
}

TEST(Shortcuts, WindowsPlan) {
  auto plan =
      shortcutPlan("C:\\Users\\u\\Desktop", {"C:\\b\\p\\Play (x).cmd", "C:\\b\\p\\Play (x).lnk", "D:\\Other.bat"});
  EXPECT_EQ(plan, (std::vector<shortcut>{
                      {"C:\\Users\\u\\Desktop\\Play (x).lnk", "C:\\b\\p\\Play (x).cmd", "C:\\b\\p"},
                      {"C:\\Users\\u\\Desktop\\Play (x).lnk", "C:\\b\\p\\Play (x).lnk", "C:\\b\\p"},  // later wins
                      {"C:\\Users\\u\\Desktop\\Other.lnk", "D:\\Other.bat", "D:\\"},
                  }));
}

TEST(Opener, CommandOfEachSystem) {
  auto win = openerCommand("https://example.org/x?a=1&b=2", osStyle::windows);
  EXPECT_EQ(win.name, "rundll32");
  EXPECT_EQ(win.args, (list{"url.dll,FileProtocolHandler", "https://example.org/x?a=1&b=2"}));
  tempHome h;
  pathStub bin(h.path("bin"));
  bin.script("xdg-open", "");
  auto c = openerCommand("/home/u/corvane/proj", osStyle::posix);
#if defined(__APPLE__)
  EXPECT_EQ(c.name, "open");
#else
  EXPECT_EQ(c.name, "xdg-open");
#endif
  EXPECT_EQ(c.args, list{"/home/u/corvane/proj"});
}

#if defined(__linux__)
struct shortcuts : ::testing::Test {
  tempHome h;
  pathStub bin{h.path("bin")};
  App a;
  std::string apps, desk;
  void SetUp() override {
    a.m.repo = "owner/project";
    apps = h.path("home/.local/share/applications");
    desk = h.path("home/Desktop");
  }
  void desktopAt(const std::string& folder) { bin.script("xdg-user-dir", "echo ' " + folder + "'"); }
  // Presses "Add shortcuts to the desktop" and takes its sentence.
  void press() {
    a.msg.clear();
    a.desktop();
    takeSentence();
  }
  // Waits for the sentence's way to the frame thread and runs it, as the next tick would.
  void takeSentence() {
    ASSERT_TRUE(waitFor([&] {
      std::lock_guard lk(a.mu);
      return !a.later.empty();
    }));
    std::vector<action> run;
    {
      std::lock_guard lk(a.mu);
      run.swap(a.later);
    }
    for (auto& f : run) f();
  }
  list files(const std::string& dir) {
    list out;
    for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(shortcuts, MenuAndDesktop) {
  fs::create_directories(desk);
  desktopAt(desk);
  std::string l = h.path("builds/project/Title (x).sh");
  a.launchers = {l};
  press();
  EXPECT_EQ(a.msg, "The shortcuts are in your applications menu and on the desktop.");
  for (const std::string& dir : {apps, desk}) {
    std::string f = dir + "/project-title-x.desktop";
    EXPECT_EQ(readText(f), desktopEntry(l)) << dir;
    struct stat st;
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
  }
  press();  // a second press rewrites the same files
  EXPECT_EQ(files(apps), list{"project-title-x.desktop"});
  EXPECT_EQ(files(desk), list{"project-title-x.desktop"});
}

TEST_F(shortcuts, WithoutADesktopFolderOnlyTheMenu) {
  a.launchers = {h.path("builds/project/Play.sh"), h.path("builds/project/Play.command")};
  press();  // no xdg-user-dir at all
  EXPECT_EQ(a.msg, "The shortcuts are in your applications menu and on the desktop.");
  EXPECT_EQ(files(apps), list{"project-play.desktop"});
  EXPECT_EQ(readText(apps + "/project-play.desktop"), desktopEntry(a.launchers[1]));  // the later one wins

  desktopAt(h.path("home/NoSuchDesktop"));  // names no folder
  press();
  EXPECT_FALSE(fs::exists(h.path("home/NoSuchDesktop")));
  bin.script("xdg-user-dir", "echo " + h.path("home") + "; exit 1");  // failed
  press();
  EXPECT_FALSE(fs::exists(h.path("home/project-play.desktop")));
}

TEST_F(shortcuts, StopsAtTheFirstFailedWrite) {
  fs::create_directories(desk);
  desktopAt(desk);
  fs::create_directories(apps + "/project-b.desktop");  // a folder where the file must go
  a.launchers = {h.path("builds/project/a.sh"), h.path("builds/project/b.sh"), h.path("builds/project/c.sh")};
  press();
  EXPECT_EQ(a.msg, "Could not make the shortcuts: " + apps + "/project-b.desktop: Is a directory");
  EXPECT_EQ(files(desk), list{"project-a.desktop"});  // what was written before stays
  EXPECT_EQ(files(apps), (list{"project-a.desktop", "project-b.desktop"}));
}

// What is in the way of an entry, a FIFO or a link to a file elsewhere, is replaced by the
// entry; the link's target stays as it was. A reader is put on the FIFO should the press
// wait on it, so the fault fails the test rather than hanging it.
TEST_F(shortcuts, WhatIsNotAFileInTheWayIsReplaced) {
  std::string l = h.path("builds/project/Title (x).sh"), f = apps + "/project-title-x.desktop";
  std::string elsewhere = h.path("elsewhere.txt");
  struct row {
    const char* what;
    std::function<void()> put;
  } rows[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
      {"a link", [&] { fs::create_symlink(elsewhere, f); }},
  };
  a.launchers = {l};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::create_directories(apps);
    fs::remove(f);
    writeText(elsewhere, "not an entry");
    r.put();
    std::atomic<bool> done{false};
    std::thread reader([&] {
      if (waitFor([&] { return done.load(); }, std::chrono::seconds(5))) return;
      int fd = ::open(f.c_str(), O_RDONLY | O_NONBLOCK);
      char buf[4096];
      while (fd >= 0 && !done && ::read(fd, buf, sizeof buf) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (fd >= 0) ::close(fd);
    });
    press();
    done = true;
    reader.join();
    EXPECT_EQ(a.msg, "The shortcuts are in your applications menu and on the desktop.");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f)));
    EXPECT_EQ(readText(f), desktopEntry(l));
    EXPECT_EQ(readText(elsewhere), "not an entry");
  }
}

// The press returns before the helper program has answered: the frames go on meanwhile.
TEST_F(shortcuts, ThePressNeverWaitsForTheWork) {
  std::string go = h.path("go");
  bin.script("xdg-user-dir", "for i in $(seq 1000); do [ -e '" + go + "' ] && break; sleep 0.01; done; echo " + desk);
  fs::create_directories(desk);
  a.launchers = {h.path("builds/project/Play.sh")};
  a.desktop();
  EXPECT_FALSE(fs::exists(apps + "/project-play.desktop"));
  EXPECT_EQ(a.msg, "");
  writeText(go, "");
  takeSentence();
  EXPECT_EQ(a.msg, "The shortcuts are in your applications menu and on the desktop.");
  EXPECT_EQ(files(desk), list{"project-play.desktop"});
}

TEST_F(shortcuts, NoLaunchersWritesNothing) {
  press();
  EXPECT_EQ(a.msg, "The shortcuts are in your applications menu and on the desktop.");
  EXPECT_FALSE(fs::exists(apps) && !fs::is_empty(apps));
}

// xdg-open where it is installed, else GLib's `gio open`; with neither, the player is told
// what is missing, and the running log too.
TEST_F(shortcuts, OpenHandsTheTargetOverOrSaysWhatIsMissing) {
  std::string out = h.path("opened"), target = h.path("my builds/proj");
  std::string record = "printf '%s|' \"$0\" \"$@\" > '" + out + ".tmp'; /bin/mv '" + out + ".tmp' '" + out + "'";
  struct row {
    std::vector<std::string> installed;
    std::string ran, said;
  } rows[] = {
      {{"xdg-open", "gio"}, "xdg-open|" + target + "|", ""},
      {{"gio"}, "gio|open|" + target + "|", ""},
      {{}, "", "Nothing can open it: install xdg-open or gio."},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.ran);
    fs::remove_all(h.path("bin"));
    fs::remove(out);
    fs::remove(h.path("config/corvane-launcher/launcher.log"));
    pathStub tools(h.path("bin"));
    for (auto& name : r.installed) tools.script(name, record);  // PATH holds nothing else
    a.msg.clear();
    a.openOutside(target);
    EXPECT_EQ(a.msg, r.said);
    std::string log = readText(h.path("config/corvane-launcher/launcher.log"));
    if (r.ran.empty()) {
      EXPECT_NE(log.find("opening " + target + ": neither xdg-open nor gio is installed\n"), std::string::npos) << log;
      continue;
    }
    EXPECT_NE(log.find("opened " + target + "\n"), std::string::npos) << log;
    ASSERT_TRUE(waitFor([&] { return fs::exists(out); }));
    EXPECT_EQ(readText(out), h.path("bin") + "/" + r.ran);
  }
}

#endif
