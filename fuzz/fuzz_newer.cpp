// The release list reader of the update check: any bytes give an answer or the empty one,
// never an exception. The answer is never the version asked about, and asking again with
// its tag as the version gives nothing (the same release heads the list).
#include <cstdlib>
#include <string>

#include "catalog/releases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view list(reinterpret_cast<const char*>(data), size);
  releaseRef any = newer(list, "");
  if (any.tag.empty() && !any.url.empty()) std::abort();
  if (!any.tag.empty()) {
    if (!(newer(list, any.tag) == releaseRef{})) std::abort();
    if (!(newer(list, any.tag + "x") == any)) std::abort();
  }
  releaseRef v = newer(list, "v0.2.1");
  if (v.tag == "v0.2.1") std::abort();
  if (!v.tag.empty() && !(v == any)) std::abort();
  (void)webAddress(any.url);
  return 0;
}
