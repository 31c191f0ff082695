// The lock's system forms and the holds of this process: a count per lock file under one
// mutex, so a hold given up while another is taken never lets a build of this very process
// find its own lock busy.
#include "pipeline/lock.h"

#if defined(_WIN32)
#include <windows.h>

#include "base/wide.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <map>
#include <mutex>

#include "base/fs.h"
#include "base/file.h"

namespace {
#if defined(_WIN32)
using handle = HANDLE;
const handle noHandle = INVALID_HANDLE_VALUE;
#else
using handle = int;
constexpr handle noHandle = -1;
#endif

struct held {
  handle h = noHandle;
  int holds = 0;
};
std::mutex locksMu;
std::map<std::string, held>& locks() {
  static std::map<std::string, held> m;
  return m;
}

enum class taken { yes, busy, cannot };

#if defined(_WIN32)
taken take(const std::string& p, handle& out) {
  // Not inheritable: a setup started later holds no copy that would outlive this program.
  HANDLE h = CreateFileW(widen(p).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return taken::cannot;
  OVERLAPPED ov{};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    return err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING ? taken::busy : taken::cannot;
  }
  out = h;
  return taken::yes;
}
void give(handle h) { CloseHandle(h); }
#else
taken take(const std::string& p, handle& out) {
  // Close-on-exec, so no setup or daemon of it keeps the lock; never waits on a FIFO there.
  if (osfile::isOdd(p)) ::unlink(p.c_str());
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return taken::cannot;
  struct stat sb;
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
    ::close(fd);
    return taken::cannot;
  }
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? taken::busy : taken::cannot;
  }
  out = fd;
  return taken::yes;
}
void give(handle fd) { ::close(fd); }
#endif
}  // namespace

std::string projectLockPath(const std::string& root, const std::string& name) {
  return joinPath(root, "." + name + ".lock");
}

std::shared_ptr<projectLock> lockProject(const std::string& path) {
  std::lock_guard lk(locksMu);
  auto it = locks().find(path);
  if (it != locks().end()) {
    it->second.holds++;
    return std::make_shared<projectLock>(path);
  }
  handle h = noHandle;
  switch (take(path, h)) {
    case taken::busy:
      return nullptr;
    case taken::cannot:
      return std::make_shared<projectLock>("");
    case taken::yes:
      break;
  }
  locks()[path] = {h, 1};
  return std::make_shared<projectLock>(path);
}

projectLock::~projectLock() {
  if (path.empty()) return;
  std::lock_guard lk(locksMu);
  auto it = locks().find(path);
  if (it == locks().end() || --it->second.holds > 0) return;
  give(it->second.h);
  locks().erase(it);
}
