// The few raw file calls of unzip, the download and the build log, with UTF-8 paths on POSIX
// and on Windows. Failures return -1 (or null) with errno set; nothing here forms messages.
#pragma once
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

namespace osfile {

// Write-only, created with `mode` (before the umask) or emptied, never inherited by children.
// Whatever isOdd there is replaced first: nothing waits on a FIFO or writes through a link.
int create(const std::string& p, unsigned mode);
// True when p is there but is neither a regular file nor a folder (a FIFO, a socket, a
// device, a symbolic link), looked at without following a link; false on Windows.
bool isOdd(const std::string& p);
// A new file "<folder>/<prefix>XXXXXX<suffix>" made exclusively; its path goes to `path`.
int createUnique(const std::string& folder, const std::string& prefix, const std::string& suffix, std::string& path);
int close(int fd);
int chmod(const std::string& p, unsigned mode);
int mkdir(const std::string& p, unsigned mode);
int unlink(const std::string& p);
// 1 a folder, 0 something else, -1 nothing there (errno set).
int isFolder(const std::string& p);
// Write-only at the end of a regular file (created 0644 when missing), never inherited; -1
// with errno set when `p` names something else (a FIFO never blocks the open).
int openAppend(const std::string& p);
// Read-only, binary, never inherited.
std::FILE* openRead(const std::string& p);
// The size of a regular file; -1 for anything else or nothing there.
long long regularSize(const std::string& p);
// A new file, read and write, 0666 before the umask, never inherited; null (errno EEXIST)
// when anything at all is at `p` already.
std::FILE* createLog(const std::string& p);
std::tm localTime(std::time_t t);

}  // namespace osfile
