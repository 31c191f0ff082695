// The archives the stand-in serves, laid out and marked as git archive does, so the launcher
// meets here exactly what GitHub sends. It reads the folder and never changes it.
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/text.h"
#include "standin.h"

namespace fsys = std::filesystem;

namespace standin {
namespace {
struct item {
  std::string name;  // as git sorts it: a folder's name ends with "/"
  fsys::path path;
  struct stat sb;
};

// A folder's entries in git's tree order.
std::vector<item> listSorted(const fsys::path& dir) {
  std::vector<item> out;
  std::error_code ec;
  for (fsys::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    item i;
    i.path = it->path();
    // lstat describes a link itself, not what it points to, so a link to a folder is stored as a
    // link and never walked into.
    if (::lstat(i.path.c_str(), &i.sb) != 0) continue;
    i.name = i.path.filename().string() + (S_ISDIR(i.sb.st_mode) ? "/" : "");
    if (i.name == ".git/") continue;
    out.push_back(std::move(i));
  }
  // The slash on folder names decides the order: "lib.c" comes before "lib/" because "." sorts
  // below "/", while a bare "lib" would come first.
  std::sort(out.begin(), out.end(), [](const item& a, const item& b) { return a.name < b.name; });
  return out;
}

Error zipError(zip_t* za) { return Error(zip_strerror(za)); }

// Adds the folder depth first: each subfolder gets its own entry, then its contents. A folder's
// name already ends with "/", so it serves as the next prefix: "top/" and "src/" give "top/src/",
// then "top/src/a.c".
Status addTree(zip_t* za, const fsys::path& dir, const std::string& prefix) {
  for (const item& i : listSorted(dir)) {
    std::string name = prefix + i.name;
    zip_int64_t idx = -1;
    if (S_ISDIR(i.sb.st_mode)) {
      idx = zip_dir_add(za, name.c_str(), ZIP_FL_ENC_UTF_8);
      if (idx < 0) return fail(zipError(za));
      zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_DOS, 0x10);
      if (auto st = addTree(za, i.path, name); !st) return st;
      continue;
    }
    zip_source_t* src = nullptr;
    zip_uint8_t opsys = ZIP_OPSYS_DOS;
    zip_uint32_t attr = 0;
    if (S_ISLNK(i.sb.st_mode)) {
      std::vector<char> target(size_t(i.sb.st_size) + 1);
      ssize_t n = ::readlink(i.path.c_str(), target.data(), target.size());
      if (n < 0) return fail(format("%s: cannot read the link", i.path.c_str()));
      // libzip reads the bytes only when the archive is closed, long after this function returns,
      // so they need a heap copy. The final argument 1 hands it to libzip, which releases it with
      // free; hence malloc and not new.
      void* data = std::malloc(size_t(n) + 1);
      std::memcpy(data, target.data(), size_t(n));
      src = zip_source_buffer(za, data, zip_uint64_t(n), 1);
      opsys = ZIP_OPSYS_UNIX;
      // The Unix mode sits in the upper 16 bits, and its type bits are what tell an unpacker to
      // make a link instead of a file holding the target's path.
      attr = zip_uint32_t(0120777) << 16;
    } else if (S_ISREG(i.sb.st_mode)) {
      src = zip_source_file(za, i.path.c_str(), 0, 0);
      // Only the owner's execute bit counts; other files carry no mode at all.
      if (i.sb.st_mode & S_IXUSR) {
        opsys = ZIP_OPSYS_UNIX;
        attr = zip_uint32_t(0100755) << 16;
      }
    } else {
      continue;  // git keeps nothing else
    }
    if (!src) return fail(zipError(za));
    idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      // The archive takes over the source only when the add succeeds, so after a failure it is
      // still ours to free.
      zip_source_free(src);
      return fail(zipError(za));
    }
    zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, opsys, attr);
  }
  return {};
}
}  // namespace

Status makeArchive(const std::string& folder, const std::string& top, const std::string& zipPath) {
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) return fail(format("%s: cannot create the archive (libzip error %d)", zipPath.c_str(), err));
  std::string prefix = top + "/";
  zip_int64_t idx = zip_dir_add(za, prefix.c_str(), ZIP_FL_ENC_UTF_8);
  if (idx >= 0) zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_DOS, 0x10);
  Status st = idx < 0 ? Status(fail(zipError(za))) : addTree(za, folder, prefix);
  if (!st) {
    zip_discard(za);
    return st;
  }
  // Closing is what reads the sources and writes the file, so errors can first show up here. A
  // failed close leaves the handle open: its error is copied before the discard frees it.
  if (zip_close(za) != 0) {
    Error e = zipError(za);
    zip_discard(za);
    return fail(e);
  }
  return {};
}

}  // namespace standin
