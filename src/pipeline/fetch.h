// Putting one source on disk: the GitHub archive of a repository at a ref, downloaded into a
// file kept beside the build root (resumed and retried when the network fails) and unpacked
// over a folder. Free functions that touch no shared record; every failure is an error.
#pragma once
#include <zip.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/lang.h"

// The waits before the second, third and fourth try of a download; tests shorten them.
inline std::vector<long> retryWaitsMs{1000, 2000, 4000};

struct fetchOptions {
  // Polled during the transfer, the waits between tries and between entries; true stops
  // with an error.
  std::function<bool()> cancelled;
  // A transfer that delivers nothing for this long ends with an error.
  long stallMs = 60000;
  // Threads that inflate at once; 0 picks from the machine.
  unsigned threads = 0;
  // The build root: the room sentence names it, and its ".downloads" folder keeps the
  // archives. Empty: the folder that holds `dest`.
  std::string root;
  std::vector<long> waitsMs = retryWaitsMs;
  // Told of each try that failed and will be followed by another, with the wait before it.
  std::function<void(const Error& e, int tryNo, long waitMs)> retrying;
  // Told the bytes on disk and the whole size (-1 while unknown), a few times a second.
  std::function<void(int64_t got, int64_t total)> progress;
  // Told the player's sentence when the source does not fit on the disk; the error then
  // holds its English.
  std::function<void(const sentence&)> noRoom;
  // Bytes that must stay free beside the source once it is on disk: what the build itself
  // takes (the manifest's "needs_mb"). Each room check asks for them too.
  int64_t keep = 0;
  // Refuse an archive that would make a path past Windows' old limit (long paths off).
  bool windowsPaths = false;
  // Told the player's sentence when it does; the error then holds its English.
  std::function<void(const sentence&)> tooLong;
  // The ref names one revision for good (a commit, the project's release), so a folder whose
  // record shows every file still as unpacked at it is not downloaded again.
  bool fixedRef = false;
  // Told the player's sentence for any other failure of this computer rather than the
  // network: a folder that cannot be written, a full disk, a damaged archive.
  std::function<void(const sentence&)> local;
};

// Which bytes a source came from. An empty sha256 means nothing was downloaded.
struct archiveRecord {
  std::string sha256, url;
  int64_t size = 0;
  bool kept = false;  // nothing downloaded: the folder was still at the ref, from these bytes
};

// Makes `dest` hold `repo` ("owner/name") at `ref`. A `dest` holding a ".git" folder is left
// alone and nothing is requested, as is a folder still wholly at a fixed ref. A download cut
// short is tried again, resuming from the bytes on disk when the server can; an archive
// stopped by a cancel is kept for the next build of that source to resume, one per source;
// any other end removes it.
Result<archiveRecord> fetch(const std::string& repo, const std::string& ref, const std::string& dest,
                            const fetchOptions& o = {});

// The file that keeps `repo`'s archive under `root`.
std::string keptArchive(const std::string& root, const std::string& repo);

// Unpacks the archive at zipPath into dest, dropping the first element of every name. The
// record of what it wrote is kept in dest: a file it holds unchanged is not written again,
// and one it holds that the archive lacks is removed if it is still as written.
Status unzip(const std::string& zipPath, const std::string& dest, const fetchOptions& o = {});

// Writes the data of entry `index` of `za` to the file p with permission `mode`, reading the
// entry to its end so its checksum is verified.
Status extract(zip_t* za, zip_uint64_t index, const std::string& p, unsigned mode);

// The work screen's step text while `repo` downloads: "Downloading owner/repo: 34 of 94 MB",
// or "Downloading owner/repo: 34 MB" while the whole size is unknown (MB of 2^20 bytes);
// in kB (2^10 bytes) for a size under one MB.
std::string downloadText(const std::string& repo, int64_t got, int64_t total);
