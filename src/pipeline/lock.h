// One build of a project at a time across every window that builds into the same build root:
// a lock on a file in that root (flock on POSIX, LockFileEx on Windows) held by the build
// task. Builds of one process share it, so a new build never waits for its own cancelled
// task to let go; the system drops it when the process ends, however it ends.
#pragma once
#include <memory>
#include <string>

// A hold on a project's lock; the lock goes with the process's last hold.
class projectLock {
 public:
  explicit projectLock(std::string path) : path(std::move(path)) {}
  ~projectLock();
  projectLock(const projectLock&) = delete;
  projectLock& operator=(const projectLock&) = delete;

 private:
  std::string path;  // empty: a hold that locks nothing
};

// The lock file of the project `name` under the build root `root`.
std::string projectLockPath(const std::string& root, const std::string& name);

// A hold on the lock at `path`, taken without waiting; null when another process holds it.
// A lock file that cannot be made (a folder that cannot be written) locks nothing: the build
// goes on and its download says what is wrong with the folder.
std::shared_ptr<projectLock> lockProject(const std::string& path);
