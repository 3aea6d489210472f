// The catalogue files the program embeds, against the committed key manifest:
// keys and order, parameters, fixed texts and the rules of each language.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "locales/application.h"
#include "locales/message.h"
#include "testing/matchers.h"

namespace larkspire::locales {
namespace {

using ::larkspire::testing::IsOk;

// One row of the manifest, with the fields in the order of its tab-separated columns.
struct Entry {
  std::string key;
  std::string params;    // "name:number,name:text" in accessor order
  std::string zhPlural;  // "", "other" or "=0 other"
  bool same = false;     // the same text in both languages
  std::string fixed;     // the fixed English text, or empty
};

std::vector<Entry> manifest() {
  std::ifstream in(LARKSPIRE_LOCALES_MANIFEST);
  // EXPECT, not ASSERT, because ASSERT needs a function that returns void. If the file does not
  // open, the list stays empty and the size checks in the tests fail.
  EXPECT_TRUE(in) << LARKSPIRE_LOCALES_MANIFEST;
  std::vector<Entry> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream cols(line);
    for (std::string col; std::getline(cols, col, '\t');) f.push_back(col);
    // getline yields no column after a final tab, so a row "ok" followed by three tabs splits into
    // only three fields. Padding to five makes the indexing below valid and reads the absent
    // columns as empty.
    f.resize(5);
    out.push_back({f[0], f[1], f[2], f[3] == "same", f[4]});
  }
  return out;
}

// The raw file and its members in file order.
struct File {
  std::string raw;
  std::vector<std::pair<std::string, std::string>> members;
};

File read(std::string_view name) {
  File file;
  auto text = EmbeddedFiles()->Read(name);
  EXPECT_TRUE(text) << name;
  if (!text) return file;
  file.raw = *text;
  // ordered_json keeps the members in file order, which the comparison by position depends on;
  // plain json would sort them by key. Malformed JSON, or below it a member that is no string,
  // throws and so fails the test.
  auto json = nlohmann::ordered_json::parse(file.raw);
  for (auto& [key, value] : json.items()) file.members.emplace_back(key, value.get<std::string>());
  return file;
}

// Writes the arguments in the manifest's own notation, such as "count:number,name:text", so that
// one string comparison covers names, kinds and order.
std::string paramsOf(const Message& message) {
  std::string out;
  for (const ArgumentUse& use : ArgumentsOf(message)) {
    if (!out.empty()) out += ',';
    out += use.name + (use.plural ? ":number" : ":text");
  }
  return out;
}

// "name:case case" for every plural argument, in text order.
std::vector<std::string> pluralsOf(const Nodes& nodes) {
  std::vector<std::string> out;
  for (const Node& node : nodes) {
    if (const auto* plural = std::get_if<Plural>(&node.value)) {
      std::string cases;
      // A plural on count with the cases =0 and other becomes "count:=0 other". Only the nodes
      // passed in are looked at, not those inside the cases.
      for (const PluralCase& c : plural->cases) cases += (cases.empty() ? "" : " ") + c.key;
      out.push_back(plural->name + ":" + cases);
    }
  }
  return out;
}

// One member per line, indented by two spaces, no line break after the
// closing brace.
void expectLayout(const File& file) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_FALSE(file.raw.empty());
  // Checked on the raw text, since getline gives the same lines with or without a final line
  // break.
  EXPECT_NE(file.raw.back(), '\n');
  std::vector<std::string> lines;
  std::stringstream in(file.raw);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "{");
  EXPECT_EQ(lines.back(), "}");
  // The two extra lines are the braces.
  EXPECT_EQ(lines.size(), file.members.size() + 2);
  for (size_t i = 1; i + 1 < lines.size(); i++) {
    EXPECT_TRUE(lines[i].starts_with("  \"")) << lines[i];
  }
}

TEST(CatalogFilesTest, EnglishMatchesTheManifest) {
  auto want = manifest();
  File en = read("en.json");
  expectLayout(en);
  // A fixed count: adding or removing a key means changing this number together with the manifest
  // and both language files.
  ASSERT_EQ(en.members.size(), 2154u);
  ASSERT_EQ(want.size(), en.members.size());
  for (size_t i = 0; i < want.size(); i++) {
    const auto& [key, text] = en.members[i];
    SCOPED_TRACE(key);
    // Stops at the first difference, because one inserted key would shift every later position and
    // report them all.
    ASSERT_EQ(key, want[i].key) << "at position " << i + 1;
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\t\n\r"), std::string::npos);
    ASSERT_OK_AND_ASSIGN(auto message, Parse(text));
    EXPECT_EQ(paramsOf(message), want[i].params);
    if (!want[i].fixed.empty()) {
      EXPECT_EQ(text, want[i].fixed);
    }
    // Counts in English read "one …" and "other …", each with the number.
    for (const Node& node : message.nodes) {
      if (const auto* plural = std::get_if<Plural>(&node.value)) {
        for (const PluralCase& c : plural->cases) {
          bool hasNumber = std::ranges::any_of(
              c.nodes, [](const Node& n) { return std::holds_alternative<NumberSign>(n.value); });
          EXPECT_EQ(hasNumber, c.key != "=0") << plural->name << " " << c.key;
        }
      }
    }
  }
}

TEST(CatalogFilesTest, ChineseFollowsTheEnglishKeysAndItsOwnRules) {
  auto want = manifest();
  File en = read("en.json");
  File zh = read("zh-Hans.json");
  expectLayout(zh);
  ASSERT_EQ(zh.members.size(), en.members.size());
  ASSERT_EQ(want.size(), en.members.size());
  for (size_t i = 0; i < want.size(); i++) {
    const auto& [key, text] = zh.members[i];
    SCOPED_TRACE(key);
    ASSERT_EQ(key, en.members[i].first) << "at position " << i + 1;
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\t\n\r'"), std::string::npos);
    auto message = Parse(text);
    auto english = Parse(en.members[i].second);
    ASSERT_THAT(message, IsOk());
    ASSERT_TRUE(english);

    // Compared as sets, since a translation may use the arguments in another order or a different
    // number of times.
    std::set<std::string> names, englishNames;
    for (const auto& use : ArgumentsOf(*message)) names.insert(use.name);
    for (const auto& use : ArgumentsOf(*english)) englishNames.insert(use.name);
    EXPECT_EQ(names, englishNames);

    std::vector<std::string> plurals = pluralsOf(message->nodes);
    if (want[i].zhPlural.empty()) {
      EXPECT_TRUE(plurals.empty());
    } else {
      ASSERT_EQ(plurals.size(), 1u);
      // The colon makes this match the whole list of cases: "count:=0 other" ends with "other" but
      // not with ":other", so a row that wants "other" alone refuses it.
      EXPECT_TRUE(plurals[0].ends_with(":" + want[i].zhPlural)) << plurals[0];
    }
    // printf markers stay as many as in English.
    auto markers = [](const std::string& s) {
      size_t n = 0;
      // Moves on past both characters of a marker, so "%s%s" counts as 2.
      for (size_t at = s.find("%s"); at != std::string::npos; at = s.find("%s", at + 2)) n++;
      return n;
    };
    EXPECT_EQ(markers(text), markers(en.members[i].second));
    // The flag works both ways: marked texts must equal the English ones, and an unmarked text
    // that equals the English counts as untranslated.
    if (want[i].same) {
      EXPECT_EQ(text, en.members[i].second);
    } else {
      EXPECT_NE(text, en.members[i].second) << "not translated";
    }
  }
}

}  // namespace
}  // namespace larkspire::locales
