// The embedded catalog and the picker's platform order.
#include <gtest/gtest.h>

#include <set>

#include "app/app.h"
#include "catalog/entry.h"

// Checks how catalog rows turn into the picker's platform order and how catalog JSON turns into
// rows. The helper gives its rows numbered repos (o/0, o/1), so only the platform text can decide
// the order. The remaining tests run decodeCatalog on the embedded catalog and on short
// handwritten JSON.
static std::vector<entry> rowsOn(std::vector<std::string> plats) {
  std::vector<entry> rows;
  for (auto& p : plats) rows.push_back({"o/" + std::to_string(rows.size()), "t", p});
  return rows;
}

// In the first row C occurs three times and leads; A and B tie at two, and A was seen first.
TEST(Platforms, MostRowsFirstTiesByFirstAppearance) {
  struct row {
    std::vector<std::string> in, want;
  } rows[] = {
      {{"A", "B", "B", "C", "C", "D", "C", "A"}, {"C", "A", "B", "D"}},
      {{"PC", "pc", "pc"}, {"pc", "PC"}},  // exact texts: two tabs
      {{"N64"}, {"N64"}},
      {{}, {}},
  };
  for (auto& r : rows) EXPECT_EQ(platforms(rowsOn(r.in)), r.want);
}

TEST(Catalog, EmbeddedCatalogDecodes) {
  auto rows = decodeCatalog(embedded_catalog());
  ASSERT_TRUE(rows) << rows.error().text;
  // An exact count: adding or removing an embedded row means changing it here too.
  ASSERT_EQ(rows->size(), 29u);
  auto plats = platforms(*rows);
  EXPECT_EQ(plats.size(), 6u);
  std::set<std::string> repos;
  for (auto& r : *rows) {
    EXPECT_FALSE(r.title.empty());
    EXPECT_FALSE(r.platform.empty());
    auto slash = r.repo.find('/');
    // Exactly one slash with text on both sides: "a/b" passes; "/b", "a/" and "a/b/c" do not.
    EXPECT_TRUE(slash != std::string::npos && slash > 0 && slash + 1 < r.repo.size() &&
                r.repo.find('/', slash + 1) == std::string::npos)
        << r.repo;
    repos.insert(r.repo);
  }
  EXPECT_EQ(repos.size(), rows->size()) << "each project once";
}

TEST(Catalog, DecodeRowsAndErrors) {
  auto rows =
      decodeCatalog(R"([{"Repo": "a/b", "TITLE": "T", "platform": "PC", "extra": 1}, {"repo": "c/d", "title": 5}])");
  ASSERT_TRUE(rows) << rows.error().text;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].repo, "a/b");
  EXPECT_EQ((*rows)[0].title, "T");
  EXPECT_EQ((*rows)[0].platform, "PC");
  // A title of the wrong type (5) reads as empty and does not fail the list.
  EXPECT_EQ((*rows)[1].title, "");
  for (const char* bad : {"[{\"repo\": ", "{\"repo\": \"a/b\"}", "[{\"repo\": \"a/b\"}, \"x\"]", ""})
    EXPECT_FALSE(decodeCatalog(bad)) << bad;
}
