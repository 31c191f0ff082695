// The folder dialog: which program is asked on each system, how its answer becomes a path,
// and the game and build-root choices, which arrive through `later` from a stand-in dialog
// on PATH that prints a folder, prints nothing (a cancel) or fails; a cancel's answer, run,
// changes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "locate/folder.h"
#include "locate/stubs.h"

namespace fs = std::filesystem;

TEST(Dialog, PickedPath) {
  struct row {
    const char *out, *want;
  } rows[] = {
      {"/home/u/games\n", "/home/u/games"},
      {"  C:\\ \r\n", "C:"},  // a drive root loses its backslash
      {"C:\\Games\\Title\\\\", "C:\\Games\\Title"},
      {"/", "/"},  // one character stays
      {"/games///\n", "/games"},
      {"\\/", ""},
      {"", ""},
      {" \t\n", ""},
  };
  for (const row& r : rows) EXPECT_EQ(pickedPath(r.out), r.want) << r.out;
}

TEST(Dialog, WindowsAsksPowerShell) {
  auto c = folderDialog("Where to build it", osStyle::windows);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->name, "powershell");
  EXPECT_EQ(c->args,
            (std::vector<std::string>{"-NoProfile", "-STA", "-Command",
                                      "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; "
                                      "Add-Type -AssemblyName System.Windows.Forms; $d = New-Object "
                                      "System.Windows.Forms.FolderBrowserDialog; $d.Description = $env:PICK_TITLE; if "
                                      "($d.ShowDialog() -eq 'OK') { '>' + $d.SelectedPath } else { '-' }"}));
  EXPECT_EQ(c->env, (std::map<std::string, std::string>{{"PICK_TITLE", "Where to build it"}}));
  EXPECT_TRUE(c->collect);
}

// The answer as UTF-8: without the byte-order mark a writer may put first; bytes that are
// not UTF-8 are the console's code page on Windows (0x89 is "ë" in the OEM ones) and stay
// as they are elsewhere.
TEST(Dialog, AnswerIsReadAsUTF8) {
  struct row {
    const char *out, *want;
  } rows[] = {
    {"\xEF\xBB\xBF"
     "C:\\Users\\Zo\xC3\xAB\\Games\r\n",
     "C:\\Users\\Zo\xC3\xAB\\Games\r\n"},
    {"/home/zo\xC3\xAB/Spiele\n", "/home/zo\xC3\xAB/Spiele\n"},
    {"C:\\\xEF\xBF\xBD", "C:\\\xEF\xBF\xBD"},  // a real U+FFFD is UTF-8
    {"", ""},
#if defined(_WIN32)
    {"C:\\Users\\Zo\x89\\Games\r\n", "C:\\Users\\Zo\xC3\xAB\\Games\r\n"},
#else
    {"/home/zo\x89", "/home/zo\x89"},
#endif
  };
  for (const row& r : rows) EXPECT_EQ(dialogText(r.out), r.want) << r.out;
}

#if !defined(_WIN32)
struct dialogs : ::testing::Test {
  tempHome h;
  pathStub bin{h.path("bin")};
};

TEST_F(dialogs, ZenityThenKdialogThenNothing) {
  EXPECT_FALSE(folderDialog("t"));
  writeText(bin.bin + "/zenity", "");  // not executable: not a program
  EXPECT_FALSE(folderDialog("t"));
  bin.script("kdialog", "exit 0");
  auto k = folderDialog("The folder Foo is installed in");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->name, "kdialog");
  EXPECT_EQ(k->args, (std::vector<std::string>{"--title", "The folder Foo is installed in", "--getexistingdirectory"}));
  bin.script("zenity", "exit 0");
  auto z = folderDialog("The folder Foo is installed in");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->name, "zenity");
  EXPECT_EQ(z->args,
            (std::vector<std::string>{"--file-selection", "--directory", "--title=The folder Foo is installed in"}));
  EXPECT_TRUE(z->collect);
}

TEST_F(dialogs, AskFolder) {
  struct row {
    const char *body, *want;
  } rows[] = {
      {"echo '/home/u/My Games/'", "/home/u/My Games"},
      {"exit 0", ""},                // cancelled
      {"echo /chosen; exit 1", ""},  // failed, whatever it printed
  };
  for (const row& r : rows) {
    bin.script("zenity", r.body);
    EXPECT_EQ(askFolder(*folderDialog("t")), r.want) << r.body;
  }
  EXPECT_EQ(askFolder(term::Command("no-such-dialog", {})), std::nullopt);
}

// PowerShell's answer is marked: a path after ">", a cancel as "-"; anything else (Wine's
// stub prints a line and exits 0; a blocked script fails) is no answer.
TEST_F(dialogs, WindowsAnswersAreMarked) {
  struct row {
    const char* body;
    std::optional<std::string> want;
  } rows[] = {
      {"printf '>C:\\\\Games\\\\Zo\\303\\253\\\\\\r\\n'", "C:\\Games\\Zo\xc3\xab"},
      {"echo -", ""},
      {"echo 'powershell.exe is a stub'", std::nullopt},
      {"exit 0", std::nullopt},
      {"echo '>C:\\Games'; exit 1", std::nullopt},
  };
  for (const row& r : rows) {
    bin.script("powershell", r.body);
    EXPECT_EQ(askFolder(*folderDialog("t", osStyle::windows), true), r.want) << r.body;
  }
}

struct choosing : dialogs {
  App a;
  std::string game;
  void SetUp() override {
    a.m.repo = "owner/proj";
    a.m.game.name = "Foo files";
    a.m.game.files = {"base.pak|BASE.PAK", "*.grp"};
    a.m.play = "*.sh";
    game = h.path("games/foo");
    writeText(game + "/base.pak", "");
    writeText(game + "/DUKE.GRP", "");
  }
  // The dialog prints `folder` (nothing for a cancel) and leaves its arguments in a file.
  void dialogPrints(const std::string& folder) {
    bin.script("zenity", "printf '%s\\n' \"$@\" > '" + h.path("args") + "'\n" +
                             (folder.empty() ? "exit 0" : "printf '%s\\n' '" + folder + "'"));
  }
  size_t queued() {
    std::lock_guard<std::mutex> lock(a.mu);
    return a.later.size();
  }
  // Waits until every dialog started has answered, then runs what is queued as the frame
  // loop would.
  bool runQueued() {
    if (!a.aside.wait(std::chrono::seconds(30))) return false;
    std::vector<action> todo;
    {
      std::lock_guard<std::mutex> lock(a.mu);
      todo.swap(a.later);
    }
    for (auto& fn : todo) fn();
    return true;
  }
};

TEST_F(choosing, GameFolderChosen) {
  a.msg = "That folder has no base.pak. Pick the one the game is installed in.";
  dialogPrints(game + "/");
  a.chooseGame();
  ASSERT_TRUE(runQueued());
  EXPECT_EQ(a.st.game, game);
  EXPECT_EQ(a.found, "Chosen by you");
  EXPECT_EQ(a.msg, "");
  EXPECT_EQ(readText(h.path("args")), "--file-selection\n--directory\n--title=The folder Foo files is installed in\n");
}

TEST_F(choosing, FolderWithoutTheGameIsRefused) {
  a.st.game = "/before";
  a.found = "Found in your Steam library";
  dialogPrints(h.path("games"));
  a.chooseGame();
  ASSERT_TRUE(runQueued());
  EXPECT_EQ(a.st.game, "/before");
  EXPECT_EQ(a.found, "Found in your Steam library");
  EXPECT_EQ(a.msg, "That folder has no base.pak and *.grp. Pick the one the game is installed in.");
}

TEST_F(choosing, CancelChangesNothing) {
  a.st.game = "/before";
  dialogPrints("");
  a.chooseGame();
  ASSERT_TRUE(waitFor([&] { return fs::exists(h.path("args")); }));
  // A second dialog that answers: only its result arrives.
  fs::remove(h.path("args"));
  std::string root = h.path("builds");
  dialogPrints(root);
  a.chooseRoot();
  ASSERT_TRUE(runQueued());
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(a.st.game, "/before");
  EXPECT_EQ(a.st.root, root);
  EXPECT_EQ(a.msg, "");
}

TEST_F(choosing, FailingDialogChangesNothing) {
  bin.script("zenity", ": > '" + h.path("ran") + "'; echo " + game + "; exit 5");
  a.chooseGame();
  ASSERT_TRUE(waitFor([&] { return fs::exists(h.path("ran")); }));
  dialogPrints(h.path("builds"));
  a.chooseRoot();
  ASSERT_TRUE(runQueued());
  EXPECT_EQ(a.st.game, "");
  EXPECT_EQ(a.found, "");
}

// On Windows a dialog that gives no answer, with no shell picker to fall back on (none here),
// is told; one that answers is not (a cancel is an answer: WindowsAnswersAreMarked).
TEST_F(choosing, WindowsSaysWhenNoDialogOpens) {
  const std::string builds = h.path("builds");
  bin.script("powershell", "echo 'powershell.exe is a stub'");
  a.chooseRoot(osStyle::windows);
  ASSERT_TRUE(runQueued());
  EXPECT_EQ(a.msg, "The folder dialog could not be opened.");
  EXPECT_EQ(a.st.root, "");
  a.msg.clear();
  bin.script("powershell", "echo '>" + builds + "'");
  a.chooseRoot(osStyle::windows);
  ASSERT_TRUE(runQueued());
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(a.msg, "");
  EXPECT_EQ(a.st.root, builds);
}

TEST_F(choosing, NoDialogProgramDoesNothing) {
  a.chooseGame();
  a.chooseRoot();
  EXPECT_EQ(queued(), 0u);  // nothing was started that could answer later
  EXPECT_EQ(a.msg, "");
}

TEST_F(choosing, NewRootListsItsLaunchers) {
  std::string root = h.path("other root");
  writeText(root + "/proj/Play Foo.sh", "");
  a.scr = screenStart;
  dialogPrints(root + "/");
  a.chooseRoot();
  ASSERT_TRUE(runQueued());
  EXPECT_EQ(a.st.root, root);
  EXPECT_EQ(a.launchers, std::vector<std::string>{root + "/proj/Play Foo.sh"});
  EXPECT_EQ(a.scr, screenStart);
}

TEST_F(choosing, DialogClosedLastWins) {
  pathStub withBin(h.path("bin"), "/bin:/usr/bin");
  std::string other = h.path("games/other");
  writeText(other + "/BASE.PAK", "");
  writeText(other + "/x.grp", "");
  // Whichever dialog starts first stays open longer and answers `other`.
  bin.script("zenity", "if mkdir '" + h.path("lock") + "' 2>/dev/null; then sleep 0.3; echo '" + other +
                           "'; else echo '" + game + "'; fi");
  a.chooseGame();
  a.chooseGame();
  ASSERT_TRUE(runQueued());
  EXPECT_EQ(a.st.game, other);
}
#endif
