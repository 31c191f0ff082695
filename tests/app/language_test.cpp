// Putting a catalog in use: what its reader refuses is written to the running log, and the
// rest of the catalog is used.
#include <gtest/gtest.h>

#include "base/lang.h"
#include "support.h"

TEST(Language, ARefusedPluralRuleIsLoggedAndTheRestIsUsed) {
  tempHome h;
  struct englishAfter {
    ~englishAfter() { lang::use({}); }
  } restore;
  const char* text =
      "msgid \"\"\nmsgstr \"Plural-Forms: nplurals=2; plural=1/(n-2);\\n\"\n\n"
      "msgid \"Back\"\nmsgstr \"Zur\\303\\274ck\"\n";
  ASSERT_TRUE(useCatalog("de", text));
  EXPECT_STREQ(tr("Back"), "Zur\u00fcck");
  std::string log = readText(h.path("config/corvane-launcher/launcher.log"));
  EXPECT_NE(
      log.find(
          "translations de: plural expression \"1/(n-2)\": division by zero (n = 2); its plural texts show in English"),
      std::string::npos)
      << log;
  // A catalog that cannot be read at all leaves English, and says why.
  EXPECT_FALSE(useCatalog("de", "msgid \"a\"\n"));
  EXPECT_STREQ(tr("Back"), "Back");
  log = readText(h.path("config/corvane-launcher/launcher.log"));
  EXPECT_NE(log.find("translations de: line 2: msgid without msgstr"), std::string::npos) << log;
}

// The catalogs the launcher carries are read whole, their plural rules included.
TEST(Language, EveryCarriedCatalogIsReadWhole) {
  for (auto& l : embedded_locales()) {
    auto c = lang::parsePo(l.text, std::string(l.code));
    ASSERT_TRUE(c) << l.code << ": " << c.error().text;
    EXPECT_EQ(c->refused, "") << l.code;
    EXPECT_FALSE(c->plural.empty()) << l.code;
  }
}
