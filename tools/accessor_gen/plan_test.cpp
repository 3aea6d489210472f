/*
 * Runs PlanAccessors on small catalogues built in memory, named en.json and zh-Hans.json. The
 * first test follows good input through to accessor names, parameter order, identifiers and types.
 * The second feeds faulty pairs and looks for the expected parts in the combined error text.
 */
#include "accessor_gen/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::accessor_gen {
namespace {

CatalogFile file(std::string name, std::vector<Member> members) {
  return {std::move(name), std::move(members)};
}

// The translation orders its placeholders differently and uses {files} without a plural, which
// PlanAccessors accepts because it compares names only.
TEST(PlanTest, OneAccessorPerKeyInFileOrder) {
  const CatalogFile en = file(
      "en.json", {
                     {"appName", "Larkspire"},
                     {"workbenchCommitDone",
                      "Committed {files, plural, one {# file} other {# files}} · {short}"},
                     {"mixedThings", "{new} {n, plural, one {# {x}} other {# {x} {default}}} {n}"},
                     {"settingsAIConnected", "Connected · %s"},
                 });
  const CatalogFile zh =
      file("zh-Hans.json", {
                               {"appName", "百灵"},
                               {"workbenchCommitDone", "{short} · 已提交 {files} 个文件"},
                               {"mixedThings", "{x}{default}{n}{new}"},
                               {"settingsAIConnected", "已连接 · %s"},
                           });
  const auto accessors = PlanAccessors(en, {zh});
  ASSERT_TRUE(accessors) << accessors.error().what();
  // The fixed indexes below rely on this count.
  ASSERT_EQ(accessors->size(), 4u);

  const std::vector<std::string> names = {"AppName", "WorkbenchCommitDone", "MixedThings",
                                          "SettingsAIConnected"};
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ((*accessors)[i].name, names[i]);
  EXPECT_TRUE((*accessors)[0].parameters.empty());
  // "%s" is plain text to the message parser, not a placeholder, so it yields no parameter.
  EXPECT_TRUE((*accessors)[3].parameters.empty());

  struct Want {
    std::string placeholder;
    std::string identifier;
    bool number;
  };
  auto expectParameters = [](const Accessor& a, const std::vector<Want>& want) {
    // ASSERT_EQ returns from this lambda only, which keeps the loop in range but lets the calling
    // test go on.
    ASSERT_EQ(a.parameters.size(), want.size()) << a.key;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(a.parameters[i].placeholder, want[i].placeholder) << a.key;
      EXPECT_EQ(a.parameters[i].identifier, want[i].identifier) << a.key;
      EXPECT_EQ(a.parameters[i].number, want[i].number) << a.key;
    }
  };
  // short is a C++ keyword, so its parameter gains an underscore; files is a number because the
  // source uses it in a plural.
  expectParameters((*accessors)[1], {{"files", "files", true}, {"short", "short_", false}});
  // x and default first appear inside the plural cases and so come after n. The repeats of x and
  // the last {n} add no parameter, and n stays a number.
  expectParameters((*accessors)[2], {{"new", "new_", false},
                                     {"n", "n", true},
                                     {"x", "x", false},
                                     {"default", "default_", false}});
}

TEST(PlanTest, ReportsEveryProblem) {
  // want holds fragments, each of which must occur in the error; further problems in the same text
  // do not fail the case.
  struct Case {
    std::string name;
    std::vector<Member> en;
    std::vector<Member> zh;
    std::vector<std::string> want;  // parts of the error
  };
  // In the first case, the key built from "a" and 46 times "b" has 47 characters, one over the
  // limit.
  const std::vector<Case> cases = {
      {"keys",
       {{"short", "a"},
        {"UpperCase", "b"},
        {"with_underscore", "c"},
        {"a" + std::string(46, 'b'), "d"},
        {"validKey", "e"}},
       {{"short", "a"},
        {"UpperCase", "b"},
        {"with_underscore", "c"},
        {"a" + std::string(46, 'b'), "d"},
        {"validKey", "e"}},
       {"en.json: key \"short\" is not lower camel case", "key \"UpperCase\" is not",
        "key \"with_underscore\" is not",
        "key \"abbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\" is not"}},
      {"texts",
       {{"emptyText", ""}, {"brokenText", "a } b"}, {"digitName", "{0}"}},
       {{"emptyText", "x"}, {"brokenText", "x"}, {"digitName", "{0}"}},
       {"en.json: \"emptyText\": the text is empty",
        "en.json: \"brokenText\": offset 2: closing brace with no open argument",
        "en.json: \"digitName\": placeholder \"0\" is not ASCII letters"}},
      {"translation texts",
       {{"someText", "{name}"}, {"otherText", "b"}},
       {{"someText", "{name} {extra}"}, {"otherText", "{n, plural, one {#}}"}},
       {"zh-Hans.json: \"someText\" names {extra, name} but en.json names {name}",
        "zh-Hans.json: \"otherText\": offset 0: plural argument without an \"other\" case"}},
      {"order",
       {{"firstKey", "a"}, {"secondKey", "b"}},
       {{"secondKey", "b"}, {"firstKey", "a"}},
       {"zh-Hans.json: member 1 is \"secondKey\" where en.json has \"firstKey\""}},
      {"missing key",
       {{"firstKey", "a"}, {"secondKey", "b"}},
       {{"firstKey", "a"}},
       {"zh-Hans.json has 1 keys, en.json 2"}},
  };
  for (const Case& c : cases) {
    // Adds the case name to failure messages, since all cases share the assertions below.
    SCOPED_TRACE(c.name);
    const auto accessors = PlanAccessors(file("en.json", c.en), {file("zh-Hans.json", c.zh)});
    ASSERT_FALSE(accessors);
    const std::string error = accessors.error().what();
    for (const std::string& part : c.want) {
      EXPECT_NE(error.find(part), std::string::npos) << "missing: " << part << "\nin: " << error;
    }
  }
}

}  // namespace
}  // namespace larkspire::accessor_gen
