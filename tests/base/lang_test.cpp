// The .po reader, the plural rules, the choice of language and the lookups' fallbacks.
#include <gtest/gtest.h>

#include "base/lang.h"

namespace {

const char* po = R"po(# A translator's comment.
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n > 1);\n"

msgid "Build my %s"
msgstr "Construire mon %s"

#: src/ui/start.cpp
msgctxt "button"
msgid "Open"
msgstr "Ouvrir"

msgid "Open"
msgstr "Ouverture"

#, fuzzy
msgid "Play"
msgstr "Jouer (à revoir)"

msgid "Empty"
msgstr ""

msgid "Line one\n"
"line \"two\""
msgstr "Ligne un\n"
"ligne « deux »"

msgid "%d file"
msgid_plural "%d files"
msgstr[0] "%d fichier"
msgstr[1] "%d fichiers"
)po";

struct englishAfter {
  ~englishAfter() { lang::use({}); }
};

}  // namespace

TEST(Lang, ReadsEntriesContextsPluralsAndSkipsFuzzyAndEmpty) {
  auto c = lang::parsePo(po, "fr");
  ASSERT_TRUE(c) << c.error().text;
  englishAfter restore;
  lang::use(*c);
  EXPECT_STREQ(tr("Build my %s"), "Construire mon %s");
  EXPECT_STREQ(trc("button", "Open"), "Ouvrir");
  EXPECT_STREQ(tr("Open"), "Ouverture");
  EXPECT_STREQ(tr("Play"), "Play");    // fuzzy: the English stands
  EXPECT_STREQ(tr("Empty"), "Empty");  // not translated yet
  EXPECT_STREQ(tr("Line one\nline \"two\""), "Ligne un\nligne « deux »");
  EXPECT_STREQ(tr("Not in the catalog"), "Not in the catalog");
  struct row {
    unsigned long n;
    const char* want;
  } rows[] = {{0, "%d fichier"}, {1, "%d fichier"}, {2, "%d fichiers"}};
  for (auto& r : rows) EXPECT_STREQ(trn("%d file", "%d files", r.n), r.want) << r.n;
}

TEST(Lang, ASentenceKeepsItsEnglishForTheLogs) {
  auto c = lang::parsePo(po, "fr");
  ASSERT_TRUE(c) << c.error().text;
  englishAfter restore;
  lang::use(*c);
  sentence s = say("Build my %s", "jeu");
  EXPECT_EQ(s.shown, "Construire mon jeu");
  EXPECT_EQ(s.english, "Build my jeu");
  sentence plain = say("Not in the catalog: %d", 7);
  EXPECT_EQ(plain.shown, "Not in the catalog: 7");
  EXPECT_EQ(plain.english, plain.shown);
}

TEST(Lang, EnglishPluralsWithoutACatalog) {
  EXPECT_STREQ(trn("%d file", "%d files", 1), "%d file");
  EXPECT_STREQ(trn("%d file", "%d files", 0), "%d files");
  EXPECT_STREQ(tr("Build my %s"), "Build my %s");
}

TEST(Lang, MalformedCatalogsNameTheirLine) {
  struct row {
    const char* text;
    const char* want;
  } rows[] = {
      {"msgid \"a\"\nmsgstr \"b", "line 2: malformed string"},
      {"msgstr \"b\"\n", "line 1: msgstr without msgid"},
      {"msgid \"a\"\nmsgid \"b\"\nmsgstr \"c\"\n", "line 2: a second msgid"},
      {"\"orphan\"\n", "line 1: a string outside an entry"},
      {"msgid \"a\"\nmsgstr \"\\q\"\n", "line 2: malformed string"},
      {"msgid \"a\"\nmsgstrr \"b\"\n", "line 2: unknown keyword msgstrr"},
      {"msgid \"a\"\n", "msgid without msgstr"},
      {"msgid \"a\"\nmsgstr \"\\777\"\n", "line 2: malformed string"},  // past a byte
  };
  for (auto& r : rows) {
    auto c = lang::parsePo(r.text, "xx");
    ASSERT_FALSE(c) << r.text;
    EXPECT_NE(c.error().text.find(r.want), std::string::npos) << r.text << " → " << c.error().text;
  }
}

// C's escapes, octal ones and \a included, and a byte order mark ahead of the first line.
TEST(Lang, EscapesAndAByteOrderMark) {
  auto c = lang::parsePo(
      "\xEF\xBB\xBF" + std::string(po) + "\nmsgid \"Bell\"\nmsgstr \"\\101\\a\\7\\1011\\033[0m\\b\\f\\v\\'\\?\"\n",
      "fr");
  ASSERT_TRUE(c) << c.error().text;
  englishAfter restore;
  lang::use(*c);
  EXPECT_STREQ(tr("Build my %s"), "Construire mon %s");
  EXPECT_STREQ(tr("Bell"), "A\a\aA1\x1b[0m\b\f\v'?");
}

// A rule that fails, or names a form the catalog lacks, at any count a window may show is
// refused whole: its plural texts show in English, every other text stays translated.
TEST(Lang, ARuleThatFailsForSomeCountIsRefused) {
  struct row {
    const char *forms, *said;
  } rows[] = {
      {"nplurals=2; plural=1/(n-2);", "division by zero (n = 2)"},
      {"nplurals=2; plural=(n > ;", "plural expression"},
      {"nplurals=2; plural=n;", "form 2 for n = 2 of 2 forms"},
      {"nplurals=2; plural=n % 1000 == 999 ? 0 / (n - 999) : n != 1;", "division by zero (n = 999)"},
  };
  englishAfter restore;
  for (auto& r : rows) {
    std::string text =
        std::string("msgid \"\"\nmsgstr \"Plural-Forms: ") + r.forms +
        "\\n\"\n\nmsgid \"Build my %s\"\nmsgstr \"Mein %s\"\n\n"
        "msgid \"%d file\"\nmsgid_plural \"%d files\"\nmsgstr[0] \"%d Datei\"\nmsgstr[1] \"%d Dateien\"\n";
    auto c = lang::parsePo(text, "de");
    ASSERT_TRUE(c) << r.forms << ": " << c.error().text;
    EXPECT_NE(c->refused.find(r.said), std::string::npos) << r.forms << ": " << c->refused;
    lang::use(*c);
    EXPECT_STREQ(tr("Build my %s"), "Mein %s") << r.forms;
    for (unsigned long n : {0ul, 1ul, 2ul, 999ul})
      EXPECT_STREQ(trn("%d file", "%d files", n), n == 1 ? "%d file" : "%d files") << r.forms << " n=" << n;
  }
  auto fine = lang::parsePo("msgid \"\"\nmsgstr \"Plural-Forms: nplurals=2; plural=n==0 ? 0 : 10/n > 1;\\n\"\n", "de");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->refused, "");
}

// The sides C would not evaluate may divide by zero; a rule of any length is read without
// exhausting the stack.
TEST(Lang, PluralRulesEvaluateAsCDoes) {
  struct row {
    std::string expr;
    unsigned long n, want;
  } rows[] = {
      {"n==0 ? 0 : 10/n", 0, 0},
      {"n==0 ? 0 : 10/n", 5, 2},
      {"n != 0 ? 10/n : 7", 0, 7},
      {"n == 0 || 10/n > 1", 0, 1},
      {"n == 0 || 10/n > 1", 20, 0},
      {"n != 0 && 10/n > 1", 0, 0},
      {"n != 0 && 10/n > 1", 2, 1},
      {"n ? n ? 1 : 10/n : 2", 0, 2},
      {"!n", 0, 1},
      {std::string(1000000, '!') + "n", 3, 1},
      {std::string(999999, '!') + "n", 3, 0},
  };
  for (auto& r : rows) {
    auto v = lang::pluralIndex(r.expr, r.n);
    ASSERT_TRUE(v) << r.expr.substr(0, 40) << ": " << v.error().text;
    EXPECT_EQ(*v, r.want) << r.expr.substr(0, 40) << " n=" << r.n;
  }
  for (const std::string& bad :
       {std::string("n==0 ? 10/n : 0"), std::string("n == 1 || 10/n"),
        std::string(1000000, '(') + "n" + std::string(1000000, ')'), std::string(1000000, '!')})
    EXPECT_FALSE(lang::pluralIndex(bad, 0)) << bad.substr(0, 40);
}

TEST(Lang, PluralRulesOfTheCatalogs) {
  // Rules as the .po headers of common languages write them, with their expected forms.
  struct row {
    const char* expr;
    unsigned long n;
    unsigned long want;
  } rows[] = {
      {"n != 1", 1, 0},
      {"n != 1", 0, 1},
      {"n != 1", 2, 1},
      {"(n > 1)", 0, 0},
      {"(n > 1)", 1, 0},
      {"(n > 1)", 2, 1},
      {"(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)", 1, 0},
      {"(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)", 3, 1},
      {"(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)", 13, 2},
      {"(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)", 22, 1},
      {"!(n <= 1)", 1, 0},
      {"n >= 2 || n == 0", 0, 1},
  };
  for (auto& r : rows) {
    auto v = lang::pluralIndex(r.expr, r.n);
    ASSERT_TRUE(v) << r.expr << ": " << v.error().text;
    EXPECT_EQ(*v, r.want) << r.expr << " n=" << r.n;
  }
  for (const char* badExpr : {"", "n %", "(n", "n ? 1", "n / 0", "m", "n == 1 )"})
    EXPECT_FALSE(lang::pluralIndex(badExpr, 3)) << badExpr;
}

TEST(Lang, ChoiceOfLanguage) {
  std::vector<std::string> have = {"de", "es", "fr", "pt_BR"};
  struct row {
    const char *flag, *language, *all, *messages, *langVar, *want;
  } rows[] = {
      {"", "", "", "", "de_DE.UTF-8", "de"},
      {"", "", "fr_FR.UTF-8", "de_DE.UTF-8", "es_ES.UTF-8", "fr"},  // LC_ALL first
      {"", "", "", "es_MX.UTF-8", "de_DE.UTF-8", "es"},             // then LC_MESSAGES
      {"", "", "C", "", "de_DE.UTF-8", ""},                         // LC_ALL=C is English
      {"", "", "", "", "pt_BR.UTF-8", "pt_BR"},
      {"", "", "", "", "pt_PT.UTF-8", "pt_BR"},  // the language, when the country has none
      {"", "", "", "", "de_AT@euro", "de"},
      {"", "", "", "", "ja_JP.UTF-8", ""},  // unknown: English
      {"", "", "", "", "", ""},
      {"es", "fr", "fr_FR.UTF-8", "", "de_DE.UTF-8", "es"},  // -lang over all
      {"en", "de", "fr_FR.UTF-8", "", "", ""},
      {"pt-BR", "", "", "", "", "pt_BR"},
      {"xx", "", "", "", "de_DE.UTF-8", ""},  // an unknown flag is English, not the system's
      // LANGUAGE, as gettext reads it: before the locale, its first entry that matches wins.
      {"", "fr", "de_DE.UTF-8", "", "", "fr"},
      {"", "fr", "", "", "de_DE.UTF-8", "fr"},
      {"", "ja:sv_SE:pt:de", "", "", "es_ES.UTF-8", "pt_BR"},
      {"", "ja:sv", "", "", "es_ES.UTF-8", "es"},  // none matches: the locale
      {"", "::de_CH", "", "", "fr_FR.UTF-8", "de"},
      {"", "en_GB:de", "", "", "fr_FR.UTF-8", ""},  // English is a match too
      {"", "fr", "", "", "en_US.UTF-8", "fr"},
      // ... but not when the locale is C or POSIX, or not set at all.
      {"", "fr", "C", "", "de_DE.UTF-8", ""},
      {"", "fr", "", "POSIX", "", ""},
      {"", "fr", "", "", "C.UTF-8", ""},
      {"", "fr", "", "", "", ""},
  };
  for (auto& r : rows)
    EXPECT_EQ(lang::choose(r.flag, r.language, r.all, r.messages, r.langVar, have), r.want)
        << r.flag << "|" << r.language << "|" << r.all << "|" << r.messages << "|" << r.langVar;
}
