// The central directory reader. It takes what libzip's open takes (one disk, the counts and
// sizes in agreement, zip64 records and fields, the Unicode path field, UTF-8 names checked
// when flagged) and refuses more: every size must fit what holds it, zip64 values must be
// where their markers say, and two directories that both read well make no archive. Reads go
// through a window of at most a few hundred kilobytes, never the whole directory at once.
#include "pipeline/unpackindex.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "base/text.h"

std::string zipWords(int code) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, code);
  std::string words = zip_error_strerror(&ze);
  zip_error_fini(&ze);
  return words;
}

namespace {
constexpr uint32_t kLocalSig = 0x04034b50, kCentralSig = 0x02014b50, kEndSig = 0x06054b50, kEnd64Sig = 0x06064b50,
                   kLocator64Sig = 0x07064b50;
constexpr size_t kEndLen = 22, kLocatorLen = 20, kEnd64Len = 56, kCentralLen = 46, kLocalLen = 30;
// The end record, its comment and the zip64 locator before it: where the end must lie.
constexpr size_t kTailLen = 65535 + kEndLen + kLocatorLen;
constexpr uint16_t kZip64Field = 0x0001, kUnicodePathField = 0x7075;
constexpr uint64_t kMax64 = uint64_t(std::numeric_limits<int64_t>::max());

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) { return uint32_t(le16(p)) | uint32_t(le16(p + 2)) << 16; }
uint64_t le64(const unsigned char* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
const unsigned char* bytes(const std::string& s, size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

// UTF-8 as libzip checks it for a flagged name: no control character but tab, CR and LF, and
// each lead byte followed by its continuations.
bool utf8Shaped(std::string_view s) {
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    size_t more = c < 0x80 ? 0 : (c & 0xe0) == 0xc0 ? 1 : (c & 0xf0) == 0xe0 ? 2 : (c & 0xf8) == 0xf0 ? 3 : 4;
    if (more == 4 || (more && i + more >= s.size())) return false;
    for (size_t k = 1; k <= more; k++)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    i += more;
  }
  return true;
}

// One extra field by its id; nothing when absent. False when the fields do not fit their
// length (a few bytes left over that make no field header are padding, as some tools align).
bool extraFields(std::string_view extra, uint16_t id, std::optional<std::string_view>& found) {
  while (extra.size() >= 4) {
    auto p = reinterpret_cast<const unsigned char*>(extra.data());
    uint16_t fid = le16(p), len = le16(p + 2);
    if (extra.size() - 4 < len) return false;
    if (fid == id && !found) found = extra.substr(4, len);
    extra.remove_prefix(4 + size_t(len));
  }
  return true;
}

// The zip64 values of the fields whose 32-bit form holds the marker, in the field's order.
bool zip64Values(std::string_view extra, std::initializer_list<uint64_t*> wanted) {
  std::optional<std::string_view> f;
  if (!extraFields(extra, kZip64Field, f)) return false;
  size_t at = 0;
  for (uint64_t* v : wanted) {
    if (*v != 0xffffffffu) continue;
    if (!f || f->size() < at + 8) return false;
    *v = le64(reinterpret_cast<const unsigned char*>(f->data()) + at);
    at += 8;
  }
  return true;
}

// A NUL in a stored name reads as a space, as libzip reads it.
void spaced(std::string& s) { std::replace(s.begin(), s.end(), '\0', ' '); }

Status readAt(int fd, uint64_t at, void* into, size_t n) {
  auto* p = static_cast<char*>(into);
  while (n > 0) {
    size_t piece = std::min<size_t>(n, 1u << 30);
#if defined(_WIN32)
    // Only the reader thread reads an archive: a seek and a read are one step for it.
    long long got = _lseeki64(fd, static_cast<long long>(at), SEEK_SET) < 0 ? -1 : _read(fd, p, unsigned(piece));
#else
    ssize_t got = ::pread(fd, p, piece, static_cast<off_t>(at));
#endif
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(zipWords(ZIP_ER_READ));
    if (got == 0) return fail(zipWords(ZIP_ER_EOF));
    p += got, at += uint64_t(got), n -= size_t(got);
  }
  return {};
}

// The directory's entries read through a window that moves along it.
class windowReader {
 public:
  windowReader(int fd, uint64_t at, uint64_t size) : fd(fd), at(at), left(size) {}
  // The next n bytes, or null when the directory holds fewer.
  const unsigned char* take(size_t n, Status& st) {
    if (n > left) return nullptr;
    if (buf.size() - used < n) {
      buf.erase(0, used);
      used = 0;
      size_t have = buf.size();
      size_t want = size_t(std::min<uint64_t>(left, std::max<size_t>(n, 1u << 16)));
      buf.resize(want);
      if (want > have) {
        if (st = readAt(fd, at + have, buf.data() + have, want - have); !st) return nullptr;
      }
    }
    const unsigned char* p = bytes(buf, used);
    used += n, at += n, left -= n;
    return p;
  }
  uint64_t remaining() const { return left; }

 private:
  int fd;
  uint64_t at, left;
  std::string buf;  // the window: bytes from `at - used` on
  size_t used = 0;
};

struct directoryEnd {
  uint64_t count = 0, size = 0, offset = 0;
  uint64_t before = 0;  // where the end records begin: the directory must end here
  bool zip64 = false;
};

// Fails with libzip's code for the fault.
using codeOr = std::optional<int>;

codeOr readEnd(int fd, const std::string& tail, size_t at, uint64_t tailAt, directoryEnd& end) {
  const unsigned char* e = bytes(tail, at);
  if (le16(e + 4) != 0 || le16(e + 6) != 0) return ZIP_ER_MULTIDISK;
  uint16_t onDisk = le16(e + 8), total = le16(e + 10);
  if (onDisk != total) return ZIP_ER_NOZIP;
  uint32_t size = le32(e + 12), offset = le32(e + 16);
  if (tail.size() - at - kEndLen < le16(e + 20)) return ZIP_ER_INCONS;  // the comment is cut
  end = {total, size, offset, tailAt + at, false};
  if (at < kLocatorLen || le32(e - kLocatorLen) != kLocator64Sig) return std::nullopt;

  const unsigned char* loc = e - kLocatorLen;
  if (le32(loc + 4) != 0 || le32(loc + 16) > 1) return ZIP_ER_MULTIDISK;
  uint64_t at64 = le64(loc + 8), locAt = tailAt + at - kLocatorLen;
  if (at64 > locAt || locAt - at64 < kEnd64Len) return ZIP_ER_INCONS;
  unsigned char r[kEnd64Len];
  if (!readAt(fd, at64, r, sizeof r)) return ZIP_ER_READ;
  if (le32(r) != kEnd64Sig || le64(r + 4) < kEnd64Len - 12 || le64(r + 4) > locAt - at64 - 12) return ZIP_ER_INCONS;
  if (le32(r + 16) != 0 || le32(r + 20) != 0) return ZIP_ER_MULTIDISK;
  uint64_t onDisk64 = le64(r + 24), total64 = le64(r + 32), size64 = le64(r + 40), offset64 = le64(r + 48);
  if (onDisk64 != total64) return ZIP_ER_INCONS;
  // The short record holds each value or the marker that sends the reader to the long one.
  if ((total != 0xffff && total != total64) || (size != 0xffffffffu && size != size64) ||
      (offset != 0xffffffffu && offset != offset64))
    return ZIP_ER_INCONS;
  end = {total64, size64, offset64, at64, true};
  return std::nullopt;
}

// One central entry appended to the table; its fixed part is at `c`.
codeOr readEntry(windowReader& w, const unsigned char* c, std::vector<indexEntry>& out, std::string& names,
                 Status& st) {
  if (le32(c) != kCentralSig) return ZIP_ER_NOZIP;
  indexEntry e;
  e.opsys = uint8_t(le16(c + 4) >> 8);
  e.flags = le16(c + 8);
  e.method = le16(c + 10);
  e.crc = le32(c + 16);
  e.compSize = le32(c + 20);
  e.size = le32(c + 24);
  size_t nameLen = le16(c + 28), extraLen = le16(c + 30), commentLen = le16(c + 32);
  e.attr = le32(c + 38);
  e.offset = le32(c + 42);
  const unsigned char* v = w.take(nameLen + extraLen + commentLen, st);
  if (!v) return st ? ZIP_ER_INCONS : ZIP_ER_READ;
  std::string raw(reinterpret_cast<const char*>(v), nameLen);
  spaced(raw);
  std::string_view extra(reinterpret_cast<const char*>(v) + nameLen, extraLen);
  std::string_view comment(reinterpret_cast<const char*>(v) + nameLen + extraLen, commentLen);
  if ((e.flags & 0x800) && (!utf8Shaped(raw) || !utf8Shaped(comment))) return ZIP_ER_INCONS;
  if (!zip64Values(extra, {&e.size, &e.compSize, &e.offset})) return ZIP_ER_INCONS;
  if (e.offset > kMax64 || e.compSize > kMax64 || e.size > kMax64) return ZIP_ER_INCONS;

  // libzip names an entry by its Unicode path field when that field vouches for the stored name.
  std::string name = raw;
  std::optional<std::string_view> u;
  extraFields(extra, kUnicodePathField, u);
  if (u && u->size() >= 5 && (*u)[0] == 1 &&
      le32(reinterpret_cast<const unsigned char*>(u->data()) + 1) ==
          uint32_t(libdeflate_crc32(0, raw.data(), raw.size())) &&
      utf8Shaped(u->substr(5))) {
    name = std::string(u->substr(5));
    e.renamed = true;
  }
  if (names.size() + name.size() + raw.size() > std::numeric_limits<uint32_t>::max()) return ZIP_ER_MEMORY;
  e.nameAt = uint32_t(names.size());
  e.nameLen = uint16_t(name.size());
  e.rawLen = uint16_t(raw.size());
  names += name;
  if (e.renamed) names += raw;
  out.push_back(e);
  return std::nullopt;
}

// The directory the end record at `at` of the tail names, read whole.
codeOr readDirectory(int fd, const std::string& tail, size_t at, uint64_t tailAt, std::vector<indexEntry>& entries,
                     std::string& names, uint64_t& dirAt) {
  directoryEnd end;
  if (auto c = readEnd(fd, tail, at, tailAt, end)) return c;
  if (end.offset > end.before || end.before - end.offset < end.size) return ZIP_ER_INCONS;
  entries.clear(), names.clear();
  // Reserved from what the directory's size allows, never from the count it claims.
  uint64_t most = end.size / kCentralLen;
  entries.reserve(size_t(std::min(most, end.count)));
  names.reserve(size_t(end.size - std::min(most, end.count) * kCentralLen));
  windowReader w(fd, end.offset, end.size);
  Status st;
  while (w.remaining() > 0) {
    const unsigned char* c = w.take(kCentralLen, st);
    if (!c) return st ? ZIP_ER_INCONS : ZIP_ER_READ;
    if (auto code = readEntry(w, c, entries, names, st)) return code;
  }
  // Info-ZIP writes the count modulo 65536 rather than a zip64 record; libzip reads on.
  uint64_t n = entries.size();
  bool counted = n == end.count || (!end.zip64 && n > 0xffff && n % 0x10000 == end.count);
  if (!counted) return ZIP_ER_INCONS;
  dirAt = end.offset;
  return std::nullopt;
}

int64_t sizeOf(int fd) {
#if defined(_WIN32)
  struct _stat64 sb;
  if (_fstat64(fd, &sb) != 0 || !(sb.st_mode & _S_IFREG)) return -1;
#else
  struct stat sb;
  if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return -1;
#endif
  return int64_t(sb.st_size);
}
}  // namespace

Result<archiveIndex> readIndex(const std::string& zipPath) {
  auto refuse = [&](int code) { return fail(format("%s: %s", zipPath.c_str(), zipWords(code).c_str())); };
  archiveIndex idx;
  idx.file = zipPath;
  idx.fd.reset(openFile(zipPath, O_RDONLY, 0));
  if (!idx.fd) return refuse(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN);
  int64_t size = sizeOf(idx.fd.get());
  if (size < 0) return refuse(ZIP_ER_OPEN);
  idx.fileSize = uint64_t(size);
  if (idx.fileSize < kEndLen) return refuse(ZIP_ER_NOZIP);

  std::string tail(size_t(std::min<uint64_t>(idx.fileSize, kTailLen)), '\0');
  uint64_t tailAt = idx.fileSize - tail.size();
  if (!readAt(idx.fd.get(), tailAt, tail.data(), tail.size())) return refuse(ZIP_ER_READ);

  // Every place the end record's mark appears is tried, as libzip tries them; an archive
  // with two that both read well is refused, for the two readers could see two archives.
  int last = ZIP_ER_NOZIP;
  bool found = false;
  std::vector<indexEntry> other;
  std::string otherNames;
  uint64_t otherAt = 0;
  for (size_t at = 0; at + kEndLen <= tail.size(); at++) {
    if (le32(bytes(tail, at)) != kEndSig) continue;
    auto& into = found ? other : idx.entries;
    auto& namesInto = found ? otherNames : idx.names;
    auto& dirInto = found ? otherAt : idx.dirAt;
    if (auto code = readDirectory(idx.fd.get(), tail, at, tailAt, into, namesInto, dirInto)) {
      last = *code;
      continue;
    }
    if (found) return refuse(ZIP_ER_INCONS);
    found = true;
  }
  if (!found) return refuse(last);
  for (const indexEntry& e : idx.entries) idx.allPlain &= plainEntry(e);
  return idx;
}

Status archiveIndex::read(uint64_t at, void* into, size_t n) const { return readAt(fd.get(), at, into, n); }

Result<uint64_t> archiveIndex::dataAt(size_t i, const std::string& p) const {
  const indexEntry& e = entries[i];
  auto refuse = [&](int code) { return fail(format("%s: %s", p.c_str(), zipWords(code).c_str())); };
  if (e.offset > dirAt || dirAt - e.offset < kLocalLen) return refuse(ZIP_ER_INCONS);
  unsigned char h[kLocalLen];
  if (auto st = readAt(fd.get(), e.offset, h, sizeof h); !st)
    return fail(format("%s: %s", p.c_str(), st.error().text.c_str()));
  if (le32(h) != kLocalSig) return refuse(ZIP_ER_NOZIP);
  uint16_t flags = le16(h + 6), method = le16(h + 8);
  uint64_t crc = le32(h + 14), compSize = le32(h + 18), size = le32(h + 22);
  size_t nameLen = le16(h + 26), extraLen = le16(h + 28);
  uint64_t data = e.offset + kLocalLen + nameLen + extraLen;
  if (data > dirAt) return refuse(ZIP_ER_INCONS);
  std::string var(nameLen + extraLen, '\0');
  if (auto st = readAt(fd.get(), e.offset + kLocalLen, var.data(), var.size()); !st)
    return fail(format("%s: %s", p.c_str(), st.error().text.c_str()));
  std::string name = var.substr(0, nameLen);
  spaced(name);
  std::string_view raw = std::string_view(names).substr(e.nameAt + (e.renamed ? e.nameLen : 0), e.rawLen);
  if (name != raw || method != e.method) return refuse(ZIP_ER_INCONS);
  if (!zip64Values(std::string_view(var).substr(nameLen), {&size, &compSize})) return refuse(ZIP_ER_INCONS);
  // With a data descriptor after the data, the local values may be left zero.
  auto agrees = [&](uint64_t local, uint64_t central) { return local == central || ((flags & 8) && local == 0); };
  if (!agrees(crc, e.crc) || !agrees(compSize, e.compSize) || !agrees(size, e.size)) return refuse(ZIP_ER_INCONS);
  if (dirAt - data < e.compSize) return refuse(ZIP_ER_INCONS);
  return data;
}
