// Inflating an entry from its raw bytes. libdeflate works on whole buffers at two to three
// times zlib's speed, so the threads take whole entries; zlib's streaming inflate keeps the
// memory of one large entry to a few hundred kilobytes.
#include "pipeline/inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>

#include "base/fs.h"
#include "base/text.h"
#include "pipeline/fetch.h"
#include "base/file.h"

namespace {
// libzip's own words for these, so every path of the unpack reports them alike.
constexpr const char* crcError = "CRC error";
constexpr const char* dataError = "Compressed data invalid";

Error entryError(const rawEntry& e, const char* what) { return Error(format("%s: %s", e.p.c_str(), what)); }

// A file being written: removed unless it is finished, so no cut or wrong file stays.
struct outFile {
  const rawEntry& e;
  int fd = -1;
  bool done = false;
  explicit outFile(const rawEntry& e) : e(e) {}
  ~outFile() {
    if (fd >= 0) osfile::close(fd);
    if (!done) osfile::unlink(e.p);
  }
  Status open() {
    fd = osfile::create(e.p, e.mode);
    if (fd < 0) return done = true, fail(sysError(errno, "open " + e.p + ": "));  // nothing of ours to remove
    return {};
  }
  Status write(const void* data, size_t n) {
    if (!writeAll(fd, data, n)) return fail(sysError(errno, "write " + e.p + ": "));
    return {};
  }
  Status finish(fileStamp& written) {
    int fdWas = fd;
    fd = -1;
    if (osfile::close(fdWas) != 0) return fail(sysError(errno, "close " + e.p + ": "));
    if (osfile::chmod(e.p, e.mode) != 0) return fail(sysError(errno, "chmod " + e.p + ": "));
    if (auto s = stampOf(e.p)) written = *s;
    done = true;
    return {};
  }
};
}  // namespace

rawEntry describe(const archiveIndex& idx, size_t index) {
  const indexEntry& d = idx[index];
  rawEntry e;
  e.index = index;
  e.size = d.size;
  e.compSize = d.compSize;
  e.crc = d.crc;
  e.method = d.method;
  e.raw = plainEntry(d);
  return e;
}

Status readRaw(const archiveIndex& idx, const rawEntry& e, byteBuffer& into) {
  auto at = idx.dataAt(e.index, e.p);
  if (!at) return fail(at.error());
  if (!into.resize(size_t(e.compSize))) return fail(entryError(e, "Malloc failure"));
  if (auto st = idx.read(*at, into.data(), into.size()); !st) return fail(entryError(e, st.error().text.c_str()));
  return {};
}

Status writeHeld(const rawEntry& e, const byteBuffer& raw, libdeflate_decompressor* d, byteBuffer& out,
                 fileStamp& written) {
  const char* data = raw.data();
  if (e.method == kDeflated) {
    if (!d) return fail(entryError(e, "Malloc failure"));
    if (!out.resize(size_t(e.size))) return fail(entryError(e, "Malloc failure"));
    size_t got = 0;
    auto r = libdeflate_deflate_decompress(d, raw.data(), raw.size(), out.data(), out.size(), &got);
    if (r != LIBDEFLATE_SUCCESS || got != out.size()) return fail(entryError(e, dataError));
    data = out.data();
  }
  if (uint32_t(libdeflate_crc32(0, data, size_t(e.size))) != e.crc) {
    osfile::unlink(e.p);  // whatever stood there was to be replaced: no file stays for a broken entry
    return fail(entryError(e, crcError));
  }
  outFile f(e);
  if (auto st = f.open(); !st) return st;
  if (auto st = f.write(data, size_t(e.size)); !st) return st;
  return f.finish(written);
}

namespace {
// An entry inflated (or copied) into its file piece by piece, its CRC-32 taken on the way:
// what zlib keeps is its window, and one output piece.
class streamWriter {
 public:
  explicit streamWriter(const rawEntry& e) : e(e), f(e), deflated(e.method == kDeflated) {}
  ~streamWriter() {
    if (zOn) inflateEnd(&z);
  }
  Status open() {
    if (deflated) {
      if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail(entryError(e, "Malloc failure"));
      zOn = true;
      if (!out.resize(1 << 17)) return fail(entryError(e, "Malloc failure"));
    }
    return f.open();
  }
  // The next raw bytes.
  Status feed(const char* p, size_t n) {
    if (!deflated) return put(p, n);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    z.avail_in = uInt(n);
    do {  // until the output has room left: then zlib holds nothing more for this input
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = uInt(out.size());
      int r = inflate(&z, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return fail(entryError(e, dataError));
      if (auto st = put(out.data(), out.size() - z.avail_out); !st) return st;
      ended = r == Z_STREAM_END;
    } while (z.avail_out == 0 && !ended);
    return {};
  }
  bool done() const { return ended; }
  // After the last raw bytes: the whole of the data and its checksum, or no file.
  Status finish(fileStamp& written) {
    if ((deflated && !ended) || produced != e.size) return fail(entryError(e, dataError));
    if (crc != e.crc) return fail(entryError(e, crcError));
    return f.finish(written);
  }

 private:
  Status put(const char* p, size_t n) {
    produced += n;
    if (produced > e.size) return fail(entryError(e, dataError));  // more than the directory said
    crc = uint32_t(libdeflate_crc32(crc, p, n));
    return f.write(p, n);
  }
  const rawEntry& e;
  outFile f;
  bool deflated, zOn = false, ended = false;
  z_stream z{};
  byteBuffer out;
  uint64_t produced = 0;
  uint32_t crc = 0;
};
}  // namespace

Status writeInflating(const rawEntry& e, const byteBuffer& raw, fileStamp& written) {
  streamWriter w(e);
  if (auto st = w.open(); !st) return st;
  // One piece at a time: a zlib count is 32 bits.
  for (size_t at = 0; at < raw.size() && !w.done(); at += 1u << 30)
    if (auto st = w.feed(raw.data() + at, std::min<size_t>(raw.size() - at, 1u << 30)); !st) return st;
  return w.finish(written);
}

Status writeStreamed(const archiveIndex& idx, zip_t* za, const rawEntry& e, fileStamp& written) {
  if (!e.raw) {
    // Another method, or encrypted: libzip reads and checks it (and names what it cannot).
    auto st =
        za ? extract(za, e.index, e.p, e.mode) : Status(fail(entryError(e, zipWords(ZIP_ER_COMPNOTSUPP).c_str())));
    if (!st) {
      osfile::unlink(e.p);
      return st;
    }
    if (auto s = stampOf(e.p)) written = *s;
    return {};
  }
  auto at = idx.dataAt(e.index, e.p);
  if (!at) return fail(at.error());
  streamWriter w(e);
  if (auto st = w.open(); !st) return st;
  byteBuffer in;
  if (!in.resize(1 << 17)) return fail(entryError(e, "Malloc failure"));
  for (uint64_t done = 0; done < e.compSize && !w.done();) {
    size_t n = size_t(std::min<uint64_t>(in.size(), e.compSize - done));
    if (auto st = idx.read(*at + done, in.data(), n); !st) return fail(entryError(e, st.error().text.c_str()));
    done += n;
    if (auto st = w.feed(in.data(), n); !st) return st;
  }
  return w.finish(written);
}
