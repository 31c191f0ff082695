// The file calls over what a path may hold: appending follows a link or refuses it and never
// opens a folder, a FIFO or a device; creating replaces whatever odd thing stands there.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "base/file.h"
#include "common.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {
// What stands at the path before the call.
enum class there { nothing, file, folder, fifo, linkToFile, linkToNothing, linkToFolder };

// Puts `what` at h.path("x"); the file a link leads to is h.path("target").
void make(const tempHome& h, there what) {
  std::string p = h.path("x"), target = h.path("target");
  switch (what) {
    case there::nothing: break;
    case there::file: writeText(p, "old\n"); break;
    case there::folder: std::filesystem::create_directory(p); break;
#if !defined(_WIN32)
    case there::fifo: ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); break;
    case there::linkToFile:
      writeText(target, "old\n");
      std::filesystem::create_symlink(target, p);
      break;
    case there::linkToNothing: std::filesystem::create_symlink(target, p); break;
    case there::linkToFolder:
      std::filesystem::create_directory(target);
      std::filesystem::create_symlink(target, p);
      break;
#else
    default: GTEST_FAIL() << "no such case on Windows";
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
}  // namespace
