// One archive downloaded into a kept file, with up to four tries: a cut or stalled transfer
// or a 5xx answer is tried again, resuming with Range guarded by If-Range when the first
// answer gave a strong validator; a failure of this computer (a folder that cannot be
// written, a full disk) is not. Internal to src/pipeline; fetch is its one caller.
#pragma once
#include <cstdint>
#include <string>

#include "base/error.h"
#include "pipeline/fetch.h"

// Downloads `url` into the file `part` (its validator beside it in `part` + ".url"), for the
// errors "downloading <repo>: ...". A stop keeps the file for a later resume when it has a
// strong validator; the last failed try removes it.
Result<archiveRecord> download(const std::string& repo, const std::string& url, const std::string& part,
                               const std::string& root, const fetchOptions& o);

// What a try makes of an answer's head: add its body to the bytes on disk (a 206 for the
// range asked, of the same file), start the file over with it (a 200), give up this answer
// because the file changed on the server (a 206 under another validator than the If-Range
// sent), refuse a range that was not asked for, or keep no body (any other status).
enum class headUse { append, fresh, changed, unasked, none };
// `have` bytes on disk, asked for from there under the validator `sent` when have > 0; the
// answer's status, Content-Range, and validator `got`.
headUse useOfHead(long status, const std::string& contentRange, int64_t have, const std::string& sent,
                  const std::string& got);

// How a try ended, for the rules of the next one.
struct tryEnd {
  long status = 0;       // the final answer's status; 0 when none came
  bool cut = false;      // the transfer ended with an error: a reset, a stall, no connection
  int local = 0;         // the system's error when this computer failed (open, write); 0 for none
  bool room = false;     // stopped to keep the disk's reserve free
  bool changed = false;  // the server answered with a part of another file
  int64_t have = 0;      // bytes on disk
  int64_t whole = -1;    // the whole size; -1 while unknown
  bool strong = false;   // the bytes on disk have a strong validator to resume with
};
// done: the archive is whole. resume: wait, then ask for the rest. again: wait, then ask for
// the whole file. anew: ask for the whole file at once (no try is used up). stop: no try
// can mend it.
enum class outcome { done, resume, again, anew, stop };
outcome classify(const tryEnd& e);

// What the download does after its t-th try of `tries` ended `next`: finish with the archive;
// ask again at once from nothing (anew uses up no try); stop, telling the player what is wrong
// with this computer; give up after the last try; or wait, then ask for the whole file or
// for the rest. Whatever ends the download removes the bytes on disk.
enum class step { finish, anewNow, stop, giveUp, waitAnew, waitResume };
step afterTry(outcome next, int t, int tries);

// Reads a Content-Length: -1 when absent or not a number, INT64_MAX when too large to read.
int64_t contentLength(const std::string& s);
