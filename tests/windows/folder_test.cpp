// The folder dialog's answer read back from a real process: a folder whose name has letters
// beyond ASCII arrives whole, whether the program wrote it in UTF-8, as the dialog is asked
// to, or in its console's code page.
#include <gtest/gtest.h>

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
      {"UTF-8", {"exit", "0", zoe + "\\"}},
      {"console code page", {"oem", zoe}},
  };
  for (const row& r : rows) {
    term::command dialog = term::Command(wintest::helperPath(), r.args);
    dialog.collect = true;
    std::string got = askFolder(dialog);
    EXPECT_EQ(got, zoe) << r.how;
    EXPECT_TRUE(isDir(got)) << r.how << ": " << got;
  }
}

}  // namespace
