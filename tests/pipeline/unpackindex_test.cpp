// The unpack's own reader of the central directory and the local headers, fed hostile bytes:
// what libzip refuses it refuses too, with libzip's words, and a local header that disagrees
// with the directory stops the unpack at that entry, before its file is written.
#include <sys/stat.h>
#include <zip.h>

#include <functional>

#include "base/fs.h"
#include "pipeline/fetch.h"
#include "pipeline/unpackindex.h"
#include "support.h"
#include "tree.h"
#include "zips.h"

namespace {
void put16(std::string& s, size_t at, uint32_t v) { s[at] = char(v & 0xff), s[at + 1] = char((v >> 8) & 0xff); }
void put32(std::string& s, size_t at, uint32_t v) { put16(s, at, v & 0xffff), put16(s, at + 2, v >> 16); }
uint32_t get32(const std::string& s, size_t at) {
  auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(s[at + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}
std::string le16(uint32_t v) { return {char(v & 0xff), char((v >> 8) & 0xff)}; }
std::string le32(uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }
std::string le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }

// An archive of writeZip's making, with where its parts lie (its entries have no extra
// fields, so each local header is 30 bytes and the name, each central one 46 and the name).
struct laidOut {
  std::string b;
  size_t end = 0, dir = 0;
  std::vector<size_t> local, central;
};
laidOut layout(const std::string& path) {
  laidOut z{readText(path)};
  z.end = z.b.size() - 22;
  z.dir = get32(z.b, z.end + 16);
  for (size_t at = z.dir; at < z.end; at += 46 + (uint8_t(z.b[at + 28]) | uint8_t(z.b[at + 29]) << 8)) {
    z.central.push_back(at);
    z.local.push_back(get32(z.b, at + 42));
  }
  return z;
}

// One stored entry with the extra fields given and, where `sizes64`, its sizes and offset
// given only in zip64 fields (both headers), as a zip64 writer puts them.
std::string oneEntry(const std::string& name, const std::string& data, const std::string& centralExtra = "",
                     const std::string& localExtra = "", bool sizes64 = false, uint16_t flags = 0) {
  uint32_t crc = crc32of(data), size = sizes64 ? 0xffffffffu : uint32_t(data.size());
  std::string lx = localExtra, cx = centralExtra;
  if (sizes64) {
    lx = le16(1) + le16(16) + le64(data.size()) + le64(data.size()) + lx;
    cx = le16(1) + le16(24) + le64(data.size()) + le64(data.size()) + le64(0) + cx;
  }
  std::string out = le32(0x04034b50) + le16(45) + le16(flags) + le16(0) + le32(0) + le32(crc) + le32(size) +
                    le32(size) + le16(uint32_t(name.size())) + le16(uint32_t(lx.size())) + name + lx + data;
  std::string cd = le32(0x02014b50) + le16(3u << 8 | 45) + le16(45) + le16(flags) + le16(0) + le32(0) + le32(crc) +
                   le32(size) + le32(size) + le16(uint32_t(name.size())) + le16(uint32_t(cx.size())) + le16(0) +
                   le16(0) + le16(0) + le32(0100644u << 16) + le32(sizes64 ? 0xffffffffu : 0) + name + cx;
  uint32_t cdAt = uint32_t(out.size());
  out += cd;
  return out + le32(0x06054b50) + le16(0) + le16(0) + le16(1) + le16(1) + le32(uint32_t(cd.size())) + le32(cdAt) +
         le16(0);
}

struct indexTest : ::testing::Test {
  tempHome h;
  mode_t oldMask = ::umask(022);
  ~indexTest() override { ::umask(oldMask); }
  std::string write(const std::string& bytes) {
    std::string p = h.path("t.zip");
    writeText(p, bytes);
    return p;
  }
  bool libzipOpens(const std::string& p) {
    int err = 0;
    zip_t* za = zip_open(p.c_str(), ZIP_RDONLY, &err);
    if (za) zip_discard(za);
    return za != nullptr;
  }
};

const std::vector<zent> three = {dosFile("top/a.txt", "alpha"), dosFile("top/b.txt", "bravo bravo"),
                                 dosFile("top/c.txt", "charlie")};

// Damaged directories: nothing is written, the words are libzip's, and libzip's own open
// refuses each as well.
TEST_F(indexTest, damagedDirectoriesAreRefusedWithLibzipsWords) {
  const std::string nozip = "Not a zip archive", incons = "Zip archive inconsistent",
                    multi = "Multi-disk zip archives not supported";
  struct row {
    const char* what;
    std::function<void(laidOut&)> damage;
    std::string words;
  } rows[] = {
      {"no end record", [](laidOut& z) { z.b = "<html>a login page</html>"; }, nozip},
      {"the end record's disk", [](laidOut& z) { put16(z.b, z.end + 4, 1); }, multi},
      {"entries on this disk unlike the total", [](laidOut& z) { put16(z.b, z.end + 8, 2); }, nozip},
      {"the directory runs into the end record", [](laidOut& z) { put32(z.b, z.end + 12, get32(z.b, z.end + 12) + 1); },
       incons},
      {"a comment longer than the file", [](laidOut& z) { put16(z.b, z.end + 20, 40); }, incons},
      {"a central entry's mark", [](laidOut& z) { z.b[z.central[1]] = 'X'; }, nozip},
      {"a name running past the directory", [](laidOut& z) { put16(z.b, z.central[2] + 28, 200); }, incons},
      {"more entries counted than stored",
       [](laidOut& z) {
         put16(z.b, z.end + 8, 4);
         put16(z.b, z.end + 10, 4);
       },
       incons},
      {"a UTF-8 flagged name that is not UTF-8",
       [](laidOut& z) {
         put16(z.b, z.central[0] + 8, 0x0800);
         z.b[z.central[0] + 46 + 4] = char(0xc3);  // a lead byte followed by "."
       },
       incons},
      {"a control character in a UTF-8 flagged name",
       [](laidOut& z) {
         put16(z.b, z.central[0] + 8, 0x0800);
         z.b[z.central[0] + 46 + 4] = '\x01';
       },
       incons},
      {"an extra field longer than its room",
       [](laidOut& z) {
         // The name's last five bytes read as an extra field header claiming 200 bytes.
         std::string& b = z.b;
         size_t c = z.central[0];
         put16(b, c + 28, 5), put16(b, c + 30, 4);
         put16(b, c + 46 + 5, 0x5455), put16(b, c + 46 + 7, 200);
       },
       incons},
      {"a zip64 marker without its field", [](laidOut& z) { put32(z.b, z.central[0] + 24, 0xffffffffu); }, incons},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string zipPath = h.path("src.zip");
    writeZip(zipPath, three);
    laidOut z = layout(zipPath);
    r.damage(z);
    std::string p = write(z.b);
    auto idx = readIndex(p);
    ASSERT_FALSE(idx);
    EXPECT_EQ(idx.error().text, p + ": " + r.words);
    EXPECT_FALSE(libzipOpens(p));
    std::string dest = h.path("out");
    EXPECT_FALSE(unzip(p, dest));
    EXPECT_EQ(snapshot(dest), tree{});
  }
}

// An archive and a copy of itself: both end records read well, with two directories, so the
// two readers could see two archives.
TEST_F(indexTest, twoDirectoriesThatBothReadAreRefused) {
  std::string zipPath = h.path("src.zip");
  writeZip(zipPath, three);
  std::string once = readText(zipPath);
  std::string p = write(once + once);
  auto idx = readIndex(p);
  ASSERT_FALSE(idx);
  EXPECT_EQ(idx.error().text, p + ": Zip archive inconsistent");
}

// A local header that disagrees with its central entry stops the unpack there: what came
// before lands, that entry and the later ones do not.
TEST_F(indexTest, localHeadersMustAgreeWithTheDirectory) {
  const std::string incons = "Zip archive inconsistent";
  struct row {
    const char* what;
    std::function<void(laidOut&, size_t at)> damage;  // the second entry's local header
    std::string words;                                // empty: it unpacks
  } rows[] = {
      {"its mark", [](laidOut& z, size_t at) { z.b[at] = 'X'; }, "Not a zip archive"},
      {"another name", [](laidOut& z, size_t at) { z.b[at + 30 + 4] = 'x'; }, incons},
      {"another method", [](laidOut& z, size_t at) { put16(z.b, at + 8, 8); }, incons},
      {"another size", [](laidOut& z, size_t at) { put32(z.b, at + 22, 3); }, incons},
      {"another checksum", [](laidOut& z, size_t at) { put32(z.b, at + 14, 1); }, incons},
      {"an extra field reaching into the directory",
       [](laidOut& z, size_t at) { put16(z.b, at + 28, uint32_t(z.dir - at - 30 - 9 + 1)); }, incons},
      {"data reaching into the directory",
       [](laidOut& z, size_t at) {
         uint32_t past = uint32_t(z.dir - (at + 30 + 9) + 1);
         for (size_t f : {at + 18, at + 22, z.central[1] + 20, z.central[1] + 24}) put32(z.b, f, past);
       },
       incons},
      {"zero sizes and checksum with a data descriptor",
       [](laidOut& z, size_t at) {
         put16(z.b, at + 6, 0x0808);
         put32(z.b, at + 14, 0), put32(z.b, at + 18, 0), put32(z.b, at + 22, 0);
       },
       ""},
      {"zero sizes without a data descriptor",
       [](laidOut& z, size_t at) { put32(z.b, at + 14, 0), put32(z.b, at + 18, 0), put32(z.b, at + 22, 0); }, incons},
  };
  for (unsigned threads : {1u, 4u}) {
    for (auto& r : rows) {
      SCOPED_TRACE(std::string(r.what) + " on " + std::to_string(threads));
      std::string zipPath = h.path("src.zip");
      writeZip(zipPath, three);
      laidOut z = layout(zipPath);
      r.damage(z, z.local[1]);
      std::string p = write(z.b);
      std::string dest = h.path("out" + std::to_string(threads) + r.what);
      auto st = unzip(p, dest, onThreads(threads));
      if (r.words.empty()) {
        ASSERT_TRUE(st) << st.error().text;
        EXPECT_EQ(readText(dest + "/b.txt"), "bravo bravo");
        continue;
      }
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().text, joinPath(dest, "b.txt") + ": " + r.words);
      tree t = snapshot(dest);
      t.erase(unpackRecordName);
      EXPECT_EQ(t, (tree{{"a.txt", {'f', 0644, "alpha"}}}));
    }
  }
}

// What libzip reads beyond the plain fields, read alike: sizes and offsets in zip64 fields,
// the name a Unicode path field gives, a NUL in a stored name read as a space.
TEST_F(indexTest, zip64FieldsAndOtherNamesReadAsLibzipReadsThem) {
  std::string utf8 = "top/caf\xc3\xa9.txt";
  std::string vouch =
      le16(0x7075) + le16(uint32_t(5 + utf8.size())) + std::string(1, '\1') + le32(crc32of("top/cafe.txt")) + utf8;
  std::string wrongVouch = le16(0x7075) + le16(uint32_t(5 + utf8.size())) + std::string(1, '\1') + le32(12345) + utf8;
  struct row {
    const char* what;
    std::string bytes, want;  // where the data lands
  } rows[] = {
      {"zip64 sizes and offset", oneEntry("top/big.txt", "sized by zip64", "", "", true), "big.txt"},
      {"a Unicode path field", oneEntry("top/cafe.txt", "accent", vouch), "caf\xc3\xa9.txt"},
      {"a Unicode path field for another name", oneEntry("top/cafe.txt", "accent", wrongVouch), "cafe.txt"},
      {"a NUL in the name", oneEntry(std::string("top/nul\0name", 12), "nul"), "nul name"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string p = write(r.bytes);
    auto idx = readIndex(p);
    ASSERT_TRUE(idx) << idx.error().text;
    int err = 0;
    zip_t* za = zip_open(p.c_str(), ZIP_RDONLY, &err);
    ASSERT_TRUE(za);
    EXPECT_EQ(idx->name(0), zip_get_name(za, 0, ZIP_FL_ENC_RAW));
    zip_discard(za);
    std::string dest = h.path(std::string("o/") + r.what);
    auto st = unzip(p, dest);
    ASSERT_TRUE(st) << st.error().text;
    EXPECT_TRUE(fileExists(dest + "/" + r.want)) << snapshot(dest).size();
  }
}
}  // namespace

namespace {
// Entries of another method, or encrypted, are libzip's to read: a bzip2 entry lands beside
// the stored one read here, an encrypted one stops the unpack with libzip's words, and an
// archive that libzip cannot open is refused before anything is written.
TEST_F(indexTest, otherMethodsGoToLibzip) {
  auto make = [&](const std::function<void(zip_t*)>& fill) {
    std::string p = h.path("m.zip");
    std::filesystem::remove(p);
    int err = 0;
    zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_TRUE(za);
    fill(za);
    EXPECT_EQ(zip_close(za), 0);
    return p;
  };
  static const std::string text = "packed by bzip2, read by libzip";
  auto add = [](zip_t* za, const char* name, zip_int32_t method) {
    zip_source_t* s = zip_source_buffer(za, text.data(), text.size(), 0);
    zip_int64_t i = zip_file_add(za, name, s, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(za, zip_uint64_t(i), method, 0);
    return zip_uint64_t(i);
  };
  if (zip_compression_method_supported(ZIP_CM_BZIP2, 1)) {
    std::string p = make([&](zip_t* za) {
      add(za, "top/stored.txt", ZIP_CM_STORE);
      add(za, "top/bz.txt", ZIP_CM_BZIP2);
    });
    auto idx = readIndex(p);
    ASSERT_TRUE(idx);
    EXPECT_FALSE(idx->plain());
    std::string dest = h.path("bz");
    auto st = unzip(p, dest);
    ASSERT_TRUE(st) << st.error().text;
    EXPECT_EQ(readText(dest + "/bz.txt"), text);
    EXPECT_EQ(readText(dest + "/stored.txt"), text);
  } else {
    // A libzip built without bzip2 (the Windows edition's) says so at that entry.
    std::string p = make([&](zip_t* za) {
      add(za, "top/stored.txt", ZIP_CM_STORE);
      add(za, "top/bz.txt", ZIP_CM_STORE);
    });
    laidOut z = layout(p);
    put16(z.b, z.central[1] + 10, ZIP_CM_BZIP2);
    put16(z.b, z.local[1] + 8, ZIP_CM_BZIP2);
    std::string dest = h.path("bz");
    auto st = unzip(write(z.b), dest);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, joinPath(dest, "bz.txt") + ": Compression method not supported");
    EXPECT_EQ(readText(dest + "/stored.txt"), text);
  }
  if (zip_encryption_method_supported(ZIP_EM_AES_256, 1)) {
    std::string p = make([&](zip_t* za) {
      add(za, "top/a.txt", ZIP_CM_STORE);
      zip_uint64_t i = add(za, "top/secret.txt", ZIP_CM_STORE);
      zip_file_set_encryption(za, i, ZIP_EM_AES_256, "password");
    });
    std::string dest = h.path("aes");
    auto st = unzip(p, dest);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, joinPath(dest, "secret.txt") + ": No password provided");
    EXPECT_FALSE(fileExists(dest + "/secret.txt"));
  }
  {
    // An AES entry whose field is gone: libzip's open refuses the archive.
    std::string p = make([&](zip_t* za) {
      add(za, "top/a.txt", ZIP_CM_STORE);
      add(za, "top/b.txt", ZIP_CM_STORE);
    });
    laidOut z = layout(p);
    put16(z.b, z.central[1] + 10, 99);
    put16(z.b, z.local[1] + 8, 99);
    std::string bad = write(z.b);
    ASSERT_TRUE(readIndex(bad));  // its directory reads well here
    std::string dest = h.path("gone");
    auto st = unzip(bad, dest);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, bad + ": Zip archive inconsistent");
    EXPECT_EQ(snapshot(dest), tree{});
  }
}
}  // namespace
