// Binary VDF: a table of files read and written back (nested maps, strings, 32-bit and other
// fixed-size values, the end markers, an empty file), every cut of a file refused, a huge
// file and a deep one refused within their bounds.
#include <gtest/gtest.h>

#include <functional>

#include "launch/vdf.h"

// Writes the bytes of a file by hand, apart from the encoder under test.
struct bytes {
  std::string s;
  // Each entry starts with a type byte, then the key up to a zero byte. The other writers call
  // this first and append their value; returning the object lets calls be chained in file order.
  bytes& key(char type, const std::string& k) {
    s += type;
    s += k;
    s += '\0';
    return *this;
  }
  // A map has no value bytes of its own: whatever is written next is its child until the matching
  // end().
  bytes& map(const std::string& k) { return key('\x00', k); }
  bytes& str(const std::string& k, const std::string& v) {
    key('\x01', k);
    s += v;
    s += '\0';
    return *this;
  }
  // The value goes out low byte first, so 0x9ef6d390 becomes 90 d3 f6 9e.
  bytes& i32(const std::string& k, uint32_t v) {
    key('\x02', k);
    for (int i = 0; i < 4; i++) s += char(v >> (8 * i) & 0xff);
    return *this;
  }
  // Neither a length nor a terminator is added, so v must be exactly as long as the type's value,
  // or be empty where the type itself is to be refused.
  bytes& raw(char type, const std::string& k, const std::string& v) {
    key(type, k);
    s += v;
    return *this;
  }
  // Closes the innermost open map. The top-level list needs one too, so a file with one map ends
  // in two markers.
  bytes& end() {
    s += '\x08';
    return *this;
  }
};

TEST(Vdf, ReadsAndWritesBackEachKind) {
  struct row {
    const char* what;
    std::string file;
    std::function<void(const std::vector<vdfEntry>&)> check;
  } rows[] = {
      {"nested maps", bytes().map("a").map("b").str("s", "x").end().map("c").end().end().end().s,
       [](auto& top) {
         ASSERT_EQ(top.size(), 1u);
         EXPECT_EQ(top[0].key, "a");
         ASSERT_EQ(top[0].children.size(), 2u);
         EXPECT_EQ(top[0].children[0].key, "b");
         EXPECT_EQ(top[0].children[0].children[0].text, "x");
         // The marker right after c's key closes c alone; the next one closes a.
         EXPECT_EQ(top[0].children[1].key, "c");
         EXPECT_TRUE(top[0].children[1].children.empty());
       }},
      {"strings", bytes().str("AppName", "Zoë's \"game\"").str("", "").str("icon", "").end().s,
       [](auto& top) {
         ASSERT_EQ(top.size(), 3u);
         EXPECT_EQ(top[0].text, "Zoë's \"game\"");
         // An entry with empty key and value is just 01 00 00 and still counts as an entry.
         EXPECT_EQ(top[1].key, "");
         EXPECT_EQ(top[2].type, vdfType::string);
       }},
      {"32-bit values", bytes().i32("appid", 0x9ef6d390).i32("zero", 0).i32("all", 0xffffffff).end().s,
       [](auto& top) {
         ASSERT_EQ(top.size(), 3u);
         EXPECT_EQ(top[0].number, 0x9ef6d390u);
         EXPECT_EQ(top[1].number, 0u);
         EXPECT_EQ(top[2].number, 0xffffffffu);
       }},
      {"other fixed sizes kept raw",
       bytes()
           .raw('\x07', "u64", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8))
           .raw('\x03', "f", std::string("\x00\x00\x80\x3f", 4))
           .raw('\x0a', "i64", std::string(8, '\xff'))
           .end()
           .s,
       [](auto& top) {
         ASSERT_EQ(top.size(), 3u);
         EXPECT_EQ(top[0].type, vdfType::uint64);
         // The value holds zero bytes elsewhere in this table, so lengths are given explicitly and
         // the size is checked.
         EXPECT_EQ(top[0].text.size(), 8u);
         EXPECT_EQ(top[1].text, std::string("\x00\x00\x80\x3f", 4));
       }},
      {"only the end marker", bytes().end().s, [](auto& top) { EXPECT_TRUE(top.empty()); }},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto got = decodeVdf(r.file);
    ASSERT_TRUE(got) << got.error().text;
    // A failed ASSERT inside the check leaves only that lambda, so the round trip below still runs
    // for the row.
    r.check(*got);
    EXPECT_EQ(encodeVdf(*got), r.file);
  }
  // Zero bytes are valid although the end marker is absent, which is why the cuts in the next test
  // start at one byte.
  auto empty = decodeVdf("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Vdf, RefusesWhatIsNotBinaryVdf) {
  std::string good = bytes().map("shortcuts").map("0").i32("appid", 7).str("Exe", "\"/x\"").end().end().end().s;
  // Every cut of a good file is refused, the end markers included.
  for (size_t n = 1; n < good.size(); n++) EXPECT_FALSE(decodeVdf(good.substr(0, n))) << n << " bytes";
  struct row {
    const char* what;
    std::string file;
    const char* says;
  } rows[] = {
      {"an unknown type", bytes().raw('\x09', "x", "").end().s, "unknown type 0x09"},
      {"the wide string type", bytes().raw('\x05', "x", "").end().s, "unknown type 0x05"},
      {"bytes after the end", good + "\x08", "bytes after the end"},
      {"a text file", "\"shortcuts\"\n{\n}\n", "unknown type"},
      {"a map left open", bytes().map("a").s, "a map without its end"},
  };
  for (auto& r : rows) {
    auto got = decodeVdf(r.file);
    ASSERT_FALSE(got) << r.what;
    EXPECT_NE(got.error().text.find(r.says), std::string::npos) << r.what << ": " << got.error().text;
  }
  // Huge: refused by its length before a byte is looked at; deep: refused, not recursed into.
  std::string huge(kVdfLimit + 1, '\x08');
  EXPECT_FALSE(decodeVdf(huge));
  bytes deep;
  for (int i = 0; i < 100000; i++) deep.map("m");
  // One marker more than there are maps, for the top level: the file is well formed, so depth is
  // the only reason to refuse it.
  for (int i = 0; i <= 100000; i++) deep.end();
  auto d = decodeVdf(deep.s);
  ASSERT_FALSE(d);
  EXPECT_NE(d.error().text.find("nested too deep"), std::string::npos);
}

TEST(Vdf, FindsKeysWithoutRegardToCase) {
  std::vector<vdfEntry> fields{vdfString("appname", "old"), vdfString("Exe", "\"/x\"")};
  // vdfFind returns a null pointer for an absent key, so this must hold before the result is
  // dereferenced.
  ASSERT_NE(vdfFind(fields, "AppName"), nullptr);
  EXPECT_EQ(vdfFind(fields, "AppName")->text, "old");
  EXPECT_EQ(vdfFind(fields, "exe")->text, "\"/x\"");
  EXPECT_EQ(vdfFind(fields, "icon"), nullptr);
}
