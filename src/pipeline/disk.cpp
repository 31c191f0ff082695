// The sentences of the local failures, by the system's error code. A code that says nothing
// of the disk (a reset connection, a refused name) is left to the network's sentence.
#include "pipeline/disk.h"

#include <cerrno>
#include <system_error>

std::optional<sentence> diskSentence(int err, const std::string& folder) {
  const char* f = folder.c_str();
  switch (err) {
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
      return say("The disk that holds %s is full. Make room on it, then build again.", f);
    case EROFS:
      return say("Cannot write in %s: its disk is read-only. Choose another build folder.", f);
    case EACCES:
    case EPERM:
      return say("Cannot write in %s: this user may not write there. Choose another build folder.", f);
    case ENOTDIR:
    case EEXIST:
    case ELOOP:
    case EINVAL:
    case ENXIO:
      return say(
          "Cannot write in %s: a file, a pipe or a link that leads nowhere stands where a folder must be. Move it "
          "away, "
          "then build again.",
          f);
    case EISDIR:
      return say("Cannot write in %s: a folder stands where a file must go. Move it away, then build again.", f);
    case EIO:
      return say("Cannot write in %s: the disk reported an error. Check the disk, then build again.", f);
    case 0:
      return std::nullopt;
    default:
      return say("Cannot write in %s: %s.", f, std::generic_category().message(err).c_str());
  }
}

std::optional<sentence> diskSentence(const Error& e, const std::string& folder) {
  if (!e.code) return std::nullopt;
  // Windows' own codes (from std::filesystem) map to the same conditions as errno's.
  std::error_condition c = e.code.default_error_condition();
  if (c.category() == std::generic_category()) return diskSentence(c.value(), folder);
  return say("Cannot write in %s: %s.", folder.c_str(), e.code.message().c_str());
}

sentence damagedSentence(const std::string& repo, const std::string& detail) {
  return say("The downloaded archive of %s is damaged (%s). Build again to download it anew.", repo.c_str(),
             detail.c_str());
}
