// One archive downloaded into a kept file, with up to four tries: a cut or stalled transfer
// or a 5xx answer is tried again, resuming with Range guarded by If-Range when the first
// answer gave a strong validator. Internal to src/pipeline; fetch is its one caller.
#pragma once
#include <string>

#include "base/error.h"
#include "pipeline/fetch.h"

// Downloads `url` into the file `part` (its validator beside it in `part` + ".url"), for the
// errors "downloading <repo>: ...". A stop keeps the file for a later resume; the last
// failed try removes it.
Result<archiveRecord> download(const std::string& repo, const std::string& url, const std::string& part,
                               const std::string& root, const fetchOptions& o);
