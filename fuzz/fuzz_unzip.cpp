// unzip of any bytes into a fresh folder: a value or an error, nothing created outside that
// folder (its parents are checked after every run), no link and no mode beyond 0755 inside
// it, and the one-by-one and the parallel form agree on the result and on what they wrote.
// The unpack's own directory reader takes no archive libzip refuses, and reads the entries
// libzip reads: the same names, sizes, checksums, methods and raw bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <zip.h>

#include "pipeline/fetch.h"
#include "pipeline/record.h"
#include "pipeline/unpackindex.h"

namespace fs = std::filesystem;

namespace {

std::string top, zipPath, parent, dest;

struct node {
  char type;  // 'f' file, 'd' folder
  unsigned mode;
  std::string data;
  bool operator==(const node&) const = default;
};

std::string readAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "unzip: %s\n", what.c_str());
  std::abort();
}

// What the folder holds, walked without following links.
std::map<std::string, node> tree(const std::string& root) {
  std::map<std::string, node> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0) fault("cannot stat " + it->path().string());
    std::string rel = it->path().lexically_relative(root).string();
    unsigned mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) fault("a link was created: " + rel);
    if (mode & ~0755u) fault("a mode beyond 0755: " + rel);
    if (S_ISDIR(st.st_mode)) {
      out[rel] = {'d', mode, {}};
    } else if (S_ISREG(st.st_mode)) {
      if ((mode & 0644) != 0644) fault("a file that is not 0644 at least: " + rel);
      // The record holds the times the files were written, which no two runs share.
      out[rel] = {'f', mode, rel == unpackRecordName ? std::string() : readAll(it->path())};
    } else {
      fault("neither file nor folder: " + rel);
    }
  }
  return out;
}

// Everything from the temporary top down to dest's parent holds only the way to dest.
void onlyTheWayDown() {
  for (fs::path p = parent;; p = p.parent_path()) {
    for (auto& e : fs::directory_iterator(p)) {
      std::string name = e.path().filename().string();
      bool expected =
          (fs::path(dest).string().starts_with(e.path().string() + "/") || e.path() == dest || e.path() == zipPath);
      if (!expected) fault("created outside the folder: " + e.path().string());
    }
    if (p == top) break;
  }
}

struct outcome {
  bool ok;
  std::string text;
  std::map<std::string, node> files;
};

outcome run(unsigned threads) {
  fs::create_directories(dest);
  fetchOptions o;
  o.threads = threads;
  Status st = unzip(zipPath, dest, o);
  outcome r{bool(st), st ? "" : st.error().text, tree(dest)};
  onlyTheWayDown();
  std::error_code ec;
  fs::remove_all(dest, ec);
  if (ec) fault("cannot clear the folder: " + ec.message());
  return r;
}

// The directory as read here beside libzip's open of the same file.
void sameAsLibzip() {
  auto idx = readIndex(zipPath);
  if (!idx) return;
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  if (!za) fault("read an archive libzip refuses (" + std::to_string(err) + ")");
  struct closer {
    zip_t* za;
    ~closer() { zip_discard(za); }
  } zc{za};
  if (zip_get_num_entries(za, 0) != zip_int64_t(idx->size())) fault("another number of entries than libzip");
  for (size_t i = 0; i < idx->size(); i++) {
    const indexEntry& e = (*idx)[i];
    zip_stat_t zs;
    zip_stat_init(&zs);
    const char* name = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    if (!name || idx->name(i) != name) fault("entry " + std::to_string(i) + ": another name than libzip's");
    // Another method or encryption is libzip's to read in the unpack too.
    if (!plainEntry(e) || zip_stat_index(za, i, ZIP_FL_UNCHANGED, &zs) != 0) continue;
    if (zs.size != e.size || zs.comp_size != e.compSize || zs.crc != e.crc || zs.comp_method != e.method)
      fault("entry " + std::to_string(i) + ": other sizes, checksum or method than libzip's");
    auto at = idx->dataAt(i, "x");
    if (!at || e.compSize > (1u << 20)) continue;
    std::string ours(size_t(e.compSize), '\0'), theirs(size_t(e.compSize), '\0');
    if (!idx->read(*at, ours.data(), ours.size())) continue;
    zip_file_t* f = zip_fopen_index(za, i, ZIP_FL_COMPRESSED);
    if (!f) fault("entry " + std::to_string(i) + ": raw bytes read here, none by libzip");
    zip_int64_t n = zip_fread(f, theirs.data(), theirs.size());
    zip_fclose(f);
    if (n != zip_int64_t(theirs.size()) || ours != theirs)
      fault("entry " + std::to_string(i) + ": other raw bytes than libzip's");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  umask(022);
  char tmpl[] = "/tmp/corvane-fuzz-unzip-XXXXXX";
  top = mkdtemp(tmpl);
  zipPath = top + "/in.zip";
  parent = top + "/a/b/c";
  dest = parent + "/dest";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream(zipPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  sameAsLibzip();
  outcome one = run(1), many = run(4);
  if (one.ok != many.ok || one.text != many.text)
    fault("one by one: " + (one.ok ? std::string("ok") : one.text) + "; in parallel: " + (many.ok ? "ok" : many.text));
  if (one.ok && one.files != many.files) fault("the two forms wrote different trees");
  return 0;
}
