// The manifest's check keys: what each reads, and a bad value of any of them refusing the
// manifest with a sentence that names it, while a manifest without them reads as before.
#include <gtest/gtest.h>

#include "base/manifest.h"

namespace {

// The parentheses matter: braces would make a two-character string out of 64 and 'a'. sumB is also
// 64 digits but mixes upper and lower case, so that a change of case shows.
const std::string sumA(64, 'a'), sumB = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789ABCDEF";

// A comma follows the repo, so fields must hold at least one key and no trailing comma, or the
// JSON itself is broken and the row tests something else.
std::string with(const std::string& fields) { return "{\"repo\": \"o/p\", " + fields + "}"; }
// The list is pasted in as raw JSON, which lets a row give an object or a string where a list
// belongs.
std::string known(const std::string& list) { return with("\"game\": {\"files\": [\"data.pak\"], \"known\": " + list + "}"); }

TEST(ManifestChecks, WhatTheKeysRead) {
  // "KNOWN" and "Needs_Hint" are spelled in odd case on purpose of the check: both must be read
  // like their lower-case forms. The raw string is cut wherever a digest is inserted.
  auto m = decodeManifest(with(R"("game": {"KNOWN": [{"name": "USA 1.0", "files": {"data.pak": ")" + sumB +
                               R"(", "sub/x.bin": ")" + sumA + R"("}}, {"name": "EU 1.1", "files": {"data.pak": ")" +
                               sumA + R"("}}]},
      "needs": {"default": ["cmake", "ninja"], "windows": []}, "Needs_Hint": {"default": "sudo apt install cmake"},
      "paths": ["no-spaces", "ascii"], "needs_mb": 2048)"));
  ASSERT_TRUE(m) << m.error().text;
  ASSERT_EQ(m->game.known.size(), 2u);
  EXPECT_EQ(m->game.known[0].name, "USA 1.0");
  // In manifest order, the digest lower-cased.
  std::vector<std::pair<std::string, std::string>> files{{"data.pak", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
                                                         {"sub/x.bin", sumA}};
  EXPECT_EQ(m->game.known[0].files, files);
  EXPECT_EQ(m->game.known[1].name, "EU 1.1");
  EXPECT_EQ(m->needs.at("default"), (std::vector<std::string>{"cmake", "ninja"}));
  // at() throws for an absent key, so this also proves that an empty list is kept as an entry of
  // its own and not dropped.
  EXPECT_TRUE(m->needs.at("windows").empty());
  EXPECT_EQ(m->needsHint.at("default"), "sudo apt install cmake");
  // The rules come back in the order written, "no-spaces" first.
  EXPECT_EQ(m->paths, (std::vector<pathRule>{pathRule::noSpaces, pathRule::ascii}));
  EXPECT_EQ(m->needsMb, 2048);

  // Without the keys each field stays empty or 0, so a needsMb of 0 reads the same whether it was
  // written or left out.
  auto plain = decodeManifest(with(R"("game": {"files": ["data.pak"]})"));
  ASSERT_TRUE(plain) << plain.error().text;
  EXPECT_TRUE(plain->game.known.empty());
  EXPECT_TRUE(plain->needs.empty() && plain->needsHint.empty() && plain->paths.empty());
  EXPECT_EQ(plain->needsMb, 0);
}

// Messages are compared whole, so rewording one in the decoder means changing it here too.
TEST(ManifestChecks, ABadValueIsRefusedByName) {
  const std::string list = "\"known\" in \"game\" must be a list of copies, each with a \"name\" and its \"files\"";
  // Copies are counted from 1 in the messages. The rows wanting files2 put a good copy first,
  // which shows that the number follows the faulty one.
  const std::string name1 = "copy 1 of \"known\" needs a \"name\"";
  const std::string files2 = "copy 2 of \"known\" needs \"files\": file names, each with its SHA-256";
  const std::string needs = "\"needs\" must give each system a list of command names";
  const std::string hint = "\"needs_hint\" must give each system a text";
  const std::string paths = "\"paths\" must be a list of \"ascii\" and \"no-spaces\"";
  // The limit is 2 to the 40th. The rows try it, the number just above it, and
  // 18446744073709551615, which would turn into -1 if it were forced into a signed 64-bit integer.
  const std::string mb = "\"needs_mb\" must be a whole number of megabytes from 0 to 1099511627776";
  // Builds a single copy that is well formed except for what the caller passes, so a refusal can
  // only come from the file name or the digest. Neither is escaped for JSON: a quote or backslash
  // in them would break the text.
  auto copy = [](const std::string& file, const std::string& sum) {
    return known("[{\"name\": \"A\", \"files\": {\"" + file + "\": \"" + sum + "\"}}]");
  };
  // For the digests, sumA.substr(1) has 63 digits and fails on length, while adding "g" brings it
  // back to 64 characters and fails on the digit alone.
  struct row {
    std::string json, want;  // want empty: accepted
  } rows[] = {
      {known("{}"), list},
      {known("\"USA\""), list},
      {known("[]"), ""},
      {known("[{\"files\": {\"data.pak\": \"" + sumA + "\"}}]"), name1},
      {known("[{\"name\": \"\", \"files\": {\"data.pak\": \"" + sumA + "\"}}]"), name1},
      {known("[\"USA\"]"), name1},
      {known("[{\"name\": \"A\", \"files\": {\"data.pak\": \"" + sumA + "\"}}, {\"name\": \"B\", \"files\": {}}]"), files2},
      {known("[{\"name\": \"A\", \"files\": {\"data.pak\": \"" + sumA + "\"}}, {\"name\": \"B\", \"files\": [\"x\"]}]"),
       files2},
      {copy("data.pak", sumA.substr(1)), "the SHA-256 of \"data.pak\" in copy 1 of \"known\" must be 64 hexadecimal digits"},
      {copy("data.pak", sumA.substr(1) + "g"), "the SHA-256 of \"data.pak\" in copy 1 of \"known\" must be 64 hexadecimal digits"},
      {copy("../data.pak", sumA), "the file \"../data.pak\" of copy 1 of \"known\" must be a plain name inside the game folder"},
      {copy("/etc/passwd", sumA), "the file \"/etc/passwd\" of copy 1 of \"known\" must be a plain name inside the game folder"},
      {copy("*.pak", sumA), "the file \"*.pak\" of copy 1 of \"known\" must be a plain name inside the game folder"},
      {copy("a.pak|b.pak", sumA), "the file \"a.pak|b.pak\" of copy 1 of \"known\" must be a plain name inside the game folder"},
      {copy("maps/sea.bin", sumA), ""},
      {with(R"("needs": ["cmake"])"), needs},
      {with(R"("needs": {"default": "cmake"})"), needs},
      {with(R"("needs": {"default": ["cmake", 3]})"), needs},
      {with(R"("needs": {"default": [""]})"), needs},
      {with(R"("needs": {"linux": ["/usr/bin/cmake"]})"), "\"needs\" of linux: \"/usr/bin/cmake\" must be a command's name, without a folder"},
      {with(R"("needs": {"windows": ["tools\\cmake"]})"), "\"needs\" of windows: \"tools\\cmake\" must be a command's name, without a folder"},
      {with(R"("needs": {"default": ["cmake", "ninja-build"]})"), ""},
      {with(R"("needs_hint": "sudo apt install cmake")"), hint},
      {with(R"("needs_hint": {"default": ["sudo"]})"), hint},
      {with(R"("paths": "ascii")"), paths},
      {with(R"("paths": [1])"), paths},
      {with(R"("paths": ["ascii", "short"])"), "\"paths\" holds \"short\", which is neither \"ascii\" nor \"no-spaces\""},
      {with(R"("paths": [])"), ""},
      {with(R"("needs_mb": -1)"), mb},
      {with(R"("needs_mb": 1.5)"), mb},
      {with(R"("needs_mb": "2048")"), mb},
      {with(R"("needs_mb": 1099511627777)"), mb},
      {with(R"("needs_mb": 18446744073709551615)"), mb},
      {with(R"("needs_mb": 1099511627776)"), ""},
      {with(R"("needs_mb": 0)"), ""},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.json);
    auto m = decodeManifest(r.json);
    if (r.want.empty()) {
      // The message after << is evaluated only when the expectation fails, so error() is not
      // called on a manifest that was accepted.
      EXPECT_TRUE(m) << m.error().text;
    } else {
      // ASSERT and not EXPECT, because the next line reads error(), which exists only after a
      // refusal. A manifest wrongly accepted therefore ends the test, and the rows after it don't
      // run.
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error().text, r.want);
    }
  }
}

}  // namespace
