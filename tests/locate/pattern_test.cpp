// The file-name pattern language: whole-name matching, sets and ranges with "^", no escape
// character, characters as Unicode letters, and malformed patterns that match nothing.
#include <gtest/gtest.h>

#include "locate/pattern.h"

TEST(Pattern, Table) {
  struct row {
    const char *pattern, *name;
    bool want;
  } rows[] = {
      {"*", "", true},
      {"*", "anything.zip", true},
      {"*.zip", "game.zip", true},
      {"*.zip", "game.zip.bak", false},  // always the whole name
      {"game", "game.zip", false},
      {"a*b*c", "axxbyyc", true},
      {"*a*a", "aaa", true},
      {"*ab", "aab", true},   // the star gives back what the literal needs
      {"a*b", "a/b", false},  // a star never takes a folder separator
      {"x?", "x/", false},
      {"?", "\xc3\xa9", true},  // one letter, two bytes
      {"??", "\xc3\xa9", false},
      {"[abc]x", "bx", true},
      {"[a-c]", "d", false},
      {"[a-cx-z]", "y", true},
      {"[^a-c]", "d", true},
      {"[^a-c]", "b", false},
      {"[!a]", "b", false},  // only "^" negates
      {"[!a]", "!", true},
      {"[^^]", "^", false},
      {"[\xce\xb1-\xcf\x89]", "\xce\xb2", true},  // a range of Greek letters
      {"[[]", "[", true},
      {"a\\*", "a\\xyz", true},  // the backslash is an ordinary character
      {"a\\*", "a*", false},
      {"[", "[", false},  // unclosed
      {"*.[", "x.[", false},
      {"x[ab", "xa", false},
      {"[]", "]", false},  // empty set
      {"[^]", "x", false},
      {"[a-]", "a", false},  // range without its upper end
      {"[a-", "a", false},
      {"a[", "a", false},  // malformed anywhere means nothing, even where the name ends first
  };
  for (const row& r : rows) EXPECT_EQ(match(r.pattern, r.name), r.want) << r.pattern << " vs " << r.name;
}

TEST(Pattern, MalformedAndWildcard) {
  for (const char* p : {"[", "[]", "[^]", "[a-]", "ok*[x"}) EXPECT_TRUE(malformed(p)) << p;
  for (const char* p : {"", "*", "[a-z]", "[^^]", "]", "a-b", "a\\"}) EXPECT_FALSE(malformed(p)) << p;
  EXPECT_TRUE(hasWildcard("x[1]"));
  EXPECT_FALSE(hasWildcard("base.pak"));
}
