/*
 * Pins down that ReadCatalogFile keeps members in file order and turns down whatever is not one
 * flat object of texts, with a message that says why.
 */
#include "accessor_gen/catalog_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::accessor_gen {
namespace {

// The keys are not in alphabetical order, so a reader that sorted them would put alpha first and
// fail.
TEST(CatalogFileTest, KeepsFileOrder) {
  const auto members = ReadCatalogFile(R"({
  "zeta": "last letter",
  "alpha": "first letter",
  "middle": "{n, plural, other {#}}"
})");
  ASSERT_TRUE(members) << members.error().what();
  ASSERT_EQ(members->size(), 3u);
  EXPECT_EQ((*members)[0].key, "zeta");
  EXPECT_EQ((*members)[1].key, "alpha");
  EXPECT_EQ((*members)[1].text, "first letter");
  EXPECT_EQ((*members)[2].key, "middle");
}

TEST(CatalogFileTest, RefusesWhatIsNoFlatObjectOfTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"a": "x", "a": "y"})", "key \"a\" appears twice"},
      {R"({"a": 1})", "the value of \"a\" is a number, not a text"},
      {R"({"a": {"b": "c"}})", "the value of \"a\" is an object, not a text"},
      {R"({"a": ["x"]})", "the value of \"a\" is an array, not a text"},
      {R"({"a": null})", "is null, not a text"},
      {R"(["a"])", "the file is not one JSON object"},
      {R"("a")", "the file is not one JSON object"},
      {R"({"a": "x",})", "not valid JSON"},
      {R"({"a": "x"} {})", "not valid JSON"},
      {"", "not valid JSON"},
  };
  for (const auto& [json, want] : cases) {
    const auto members = ReadCatalogFile(json);
    // Stops before error() is read from a result that holds members.
    ASSERT_FALSE(members) << json;
    // Only a part of each message is compared, so the parser's own wording after "not valid JSON"
    // may change.
    EXPECT_NE(members.error().what().find(want), std::string::npos)
        << json << ": " << members.error().what();
  }
}

}  // namespace
}  // namespace larkspire::accessor_gen
