// The file calls over what a path may hold: appending follows a link or refuses it and never
// opens a folder, a FIFO or a device; creating replaces whatever odd thing stands there. And
// the owners of descriptors and handles: each closes what it holds exactly once.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "base/file.h"
#include "common.h"

#if defined(_WIN32)
#include <io.h>

#include "base/handle.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {
// What stands at the path before the call.
enum class there { nothing, file, folder, fifo, linkToFile, linkToNothing, linkToFolder };

// Puts `what` at h.path("x"); the file a link leads to is h.path("target").
void make(const tempHome& h, there what) {
  std::string p = h.path("x"), target = h.path("target");
  switch (what) {
    case there::nothing:
      break;
    case there::file:
      writeText(p, "old\n");
      break;
    case there::folder:
      std::filesystem::create_directory(p);
      break;
#if !defined(_WIN32)
    case there::fifo:
      ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
      break;
    case there::linkToFile:
      writeText(target, "old\n");
      std::filesystem::create_symlink(target, p);
      break;
    case there::linkToNothing:
      std::filesystem::create_symlink(target, p);
      break;
    case there::linkToFolder:
      std::filesystem::create_directory(target);
      std::filesystem::create_symlink(target, p);
      break;
#else
    default:
      GTEST_FAIL() << "no such case on Windows";
#endif
  }
}

// The descriptor's writes, then the file's text at the path; or the errno of a refusal.
struct result {
  int err;
  std::string text;
};

template <class Open>
result run(const tempHome& h, Open open) {
  errno = 0;
  int fd = open(h.path("x"));
  if (fd < 0) return {errno, ""};
  EXPECT_TRUE(writeAll(fd, "new\n", 4));
  osfile::close(fd);
  return {0, readText(h.path("x"))};
}

struct row {
  const char* what;
  there before;
  result follow, refuse, create;
};

TEST(fileCalls, appendAndCreateOverWhatAPathHolds) {
  row rows[] = {
    {"nothing there", there::nothing, {0, "new\n"}, {0, "new\n"}, {0, "new\n"}},
    {"a file", there::file, {0, "old\nnew\n"}, {0, "old\nnew\n"}, {0, "new\n"}},
    {"a folder", there::folder, {EISDIR, ""}, {EISDIR, ""}, {windows ? EACCES : EISDIR, ""}},
#if !defined(_WIN32)
    // A FIFO is never opened (nothing waits for its other end); create puts a file there.
    {"a FIFO", there::fifo, {EINVAL, ""}, {EINVAL, ""}, {0, "new\n"}},
    {"a link to a file", there::linkToFile, {0, "old\nnew\n"}, {ELOOP, ""}, {0, "new\n"}},
    {"a link that leads nowhere", there::linkToNothing, {0, "new\n"}, {ELOOP, ""}, {0, "new\n"}},
    {"a link to a folder", there::linkToFolder, {EISDIR, ""}, {ELOOP, ""}, {0, "new\n"}},
#endif
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    struct {
      const char* call;
      std::function<int(const std::string&)> open;
      result want;
    } calls[] = {
        {"append, following links", [](const std::string& p) { return openAppend(p, 0644); }, r.follow},
        {"append, refusing links", [](const std::string& p) { return openAppend(p, 0644, links::refuse); }, r.refuse},
        {"create", [](const std::string& p) { return osfile::create(p, 0644); }, r.create},
    };
    for (auto& c : calls) {
      SCOPED_TRACE(c.call);
      tempHome h;
      make(h, r.before);
      result got = run(h, c.open);
      EXPECT_EQ(got.err, c.want.err) << std::strerror(got.err);
      EXPECT_EQ(got.text, c.want.text);
    }
  }
}

#if !defined(_WIN32)
// Create replaces a link itself: the file it led to keeps its bytes.
TEST(fileCalls, createNeverWritesThroughALink) {
  tempHome h;
  make(h, there::linkToFile);
  int fd = osfile::create(h.path("x"), 0644);
  ASSERT_GE(fd, 0);
  osfile::close(fd);
  EXPECT_EQ(readText(h.path("target")), "old\n");
  EXPECT_FALSE(std::filesystem::is_symlink(h.path("x")));
}
#endif

// Whether fd names an open descriptor of this process.
bool isOpen(int fd) {
#if defined(_WIN32)
  return _get_osfhandle(fd) != -1;
#else
  return ::fcntl(fd, F_GETFD) != -1;
#endif
}

TEST(owners, aDescriptorIsClosedOnceByWhoeverHoldsItLast) {
  tempHome h;
  auto open = [&] { return osfile::create(h.path("f"), 0644); };
  int raw = -1;
  {
    unique_fd a(open());
    raw = a.get();
    ASSERT_TRUE(a);
    unique_fd b(std::move(a));  // moved: only b closes it
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    EXPECT_TRUE(isOpen(raw));
    a = std::move(b);  // and back
    EXPECT_EQ(a.get(), raw);
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw));

  unique_fd c(open());
  int first = c.get();
  c.reset(open());  // taking another closes the one held
  EXPECT_FALSE(isOpen(first));
  EXPECT_TRUE(isOpen(c.get()));
  int kept = c.release();  // handed over: the owner closes nothing
  EXPECT_FALSE(c);
  EXPECT_TRUE(isOpen(kept));
  unique_fd d(kept);
  EXPECT_EQ(d.close(), 0);
  EXPECT_FALSE(isOpen(kept));
  EXPECT_EQ(d.close(), 0);      // nothing held: nothing closed twice
  EXPECT_FALSE(unique_fd(-5));  // any negative is none
}

#if defined(_WIN32)
bool isOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != 0;
}

TEST(owners, aHandleIsClosedOnceByWhoeverHoldsItLast) {
  HANDLE raw = nullptr;
  {
    unique_handle a(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    raw = a.get();
    ASSERT_TRUE(a);
    unique_handle b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw));
  EXPECT_FALSE(unique_handle(INVALID_HANDLE_VALUE));  // what CreateFileW gives on failure
  unique_handle r, w;
  ASSERT_TRUE(CreatePipe(r.put(), w.put(), nullptr, 0));
  HANDLE read = r.get();
  EXPECT_TRUE(isOpen(read));
  r.put();  // handed out again: the one held closes first
  EXPECT_FALSE(isOpen(read));
  EXPECT_FALSE(r);
}
#endif
}  // namespace
