// launcher.log written from several threads at once: every entry arrives whole, none is
// written over by another (each append must land at the end, not where a seek left it).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "diag/log.h"
#include "support.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
// after windows.h, which it needs
#include <winternl.h>

#include "base/fs.h"

// Wine itself appends by asking the size and then writing there, so two appending handles
// can overwrite each other under it; Windows appends whole.
static bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The log's handle may append and nothing else: Windows then puts every write at the end.
TEST(Log, WindowsOpensTheLogForAppendingAlone) {
  tempHome h;
  int fd = openAppend(h.path("appended.log"), 0644);
  ASSERT_GE(fd, 0);
  HANDLE f = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  PUBLIC_OBJECT_BASIC_INFORMATION info{};
  ULONG n = 0;
  ASSERT_EQ(NtQueryObject(f, ObjectBasicInformation, &info, sizeof info, &n), 0);
  EXPECT_TRUE(info.GrantedAccess & FILE_APPEND_DATA);
  EXPECT_FALSE(info.GrantedAccess & FILE_WRITE_DATA);
  // Moving the position changes nothing: the write still lands at the end.
  EXPECT_EQ(_write(fd, "one\n", 4), 4);
  _lseeki64(fd, 0, SEEK_SET);
  EXPECT_EQ(_write(fd, "two\n", 4), 4);
  _close(fd);
  EXPECT_EQ(readText(h.path("appended.log")), "one\ntwo\n");
}
#endif

TEST(Log, ConcurrentNotesAreAllKept) {
#if defined(_WIN32)
  if (underWine()) GTEST_SKIP() << "Wine's own appends are not whole";
#endif
  tempHome h;
  constexpr int threads = 4, each = 300;
  std::vector<std::thread> ts;
  for (int t = 0; t < threads; t++)
    ts.emplace_back([t] {
      for (int i = 0; i < each; i++) note("writer %d entry %03d of a line long enough to be cut", t, i);
    });
  for (auto& t : ts) t.join();
  std::istringstream in(readText(logPath()));
  std::set<std::string> seen;
  std::string l;
  size_t lines = 0;
  while (std::getline(in, l)) {
    lines++;
    auto at = l.find(" writer ");
    ASSERT_NE(at, std::string::npos) << "a broken entry: " << l;
    EXPECT_TRUE(l.ends_with(" of a line long enough to be cut")) << l;
    seen.insert(l.substr(at));
  }
  EXPECT_EQ(lines, size_t(threads * each));
  EXPECT_EQ(seen.size(), size_t(threads * each));
}
