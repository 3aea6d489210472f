/*
 * Exercises ParseRules and Check in three ways: on the real sources with their real rules, on a
 * small tree written to a temporary folder with rules of its own, and on rule texts that must be
 * refused. In the first two, the rules text goes through ParseRules, the result is asserted before
 * it is dereferenced, and Check then walks a root folder and returns its complaints as lines of
 * text. The temporary tree comes from a table that holds each file's content beside the complaints
 * expected for it.
 */
#include "include_rules/include_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/strings.h"
#include "testing/temp_repo.h"

namespace larkspire::include_rules {
namespace {
namespace fs = std::filesystem;

// The layering of the real sources: every include that breaks rules.txt is
// listed with its file and line.
TEST(IncludeRulesTest, SourcesFollowTheRules) {
  const fs::path root = LARKSPIRE_SOURCE_ROOT;
  // Stops here with the path printed if the root is wrong, so that an empty list from Check can't
  // come from looking in a folder without sources.
  ASSERT_TRUE(fs::is_directory(root / "src")) << root;
  const auto text = base::ReadFile(LARKSPIRE_INCLUDE_RULES);
  ASSERT_TRUE(text) << text.error().what();
  const auto rules = ParseRules(*text);
  ASSERT_TRUE(rules) << rules.error().what();

  const auto violations = Check(*rules, root);
  // The list is joined into the failure message, so one run shows all the broken includes instead
  // of the first.
  EXPECT_TRUE(violations.empty()) << "includes that break " << LARKSPIRE_INCLUDE_RULES << ":\n"
                                  << base::Join(violations, "\n");
}

constexpr std::string_view kRules = R"(
group @low base
package base
package git          base     # a comment
package service      @low git
package service/api  base
package views/*      service/api views/kit
package views/kit    qt
package views/*/widgets  views/* views/kit qt
also views/history   service
also views/history/widgets service
tree bench
package bench        base
package testing      base
test-files *_test.cpp
test-includes testing
header views/*/requests.h views/* views/*/widgets
forbid views/* service/api/git_api.h
forbid views/*/widgets service/api/git_api.h
)";

// One file of the temporary tree. The path is relative to the tree's root, the form Check reports,
// and serves both to create the file and to pick out its lines. An empty expected list is an
// assertion too: the file must draw no complaint.
struct FileCase {
  std::string path;
  std::string text;
  std::vector<std::string> expected;  // what Check reports for this file
};

TEST(IncludeRulesTest, ReportsEveryBrokenIncludeWithItsLine) {
  const std::vector<FileCase> cases = {
      {"src/git/runner.cpp",
       "#include \"git/runner.h\"\n"
       "#include \"base/error.h\"\n"
       "// #include \"service/git.h\"\n"
       "#  include \"service/git.h\"  // layer above\n"
       "#include <queue>\n"
       "#include <QtCore/QString>\n"
       "#include \"testing/temp_repo.h\"\n"
       "#include_next <service/git.h>\n",
       {"src/git/runner.cpp:4: package git may not include \"service/git.h\" (package service)",
        "src/git/runner.cpp:6: package git may not include <QtCore/QString> (package qt)",
        "src/git/runner.cpp:7: package git may not include \"testing/temp_repo.h\" (package "
        "testing)"}},
      // Test code may include the test helpers.
      {"src/git/runner_test.cpp", "#include \"testing/temp_repo.h\"\n", {}},
      // The longest declared prefix names the package, of a file and of a header.
      {"src/service/git.cpp",
       "#include \"git/runner.h\"\n#include \"base/x.h\"\n#include \"service/api/git_api.h\"\n",
       {"src/service/git.cpp:3: package service may not include \"service/api/git_api.h\" "
        "(package service/api)"}},
      {"src/service/api/git_api.h",
       "#include \"service/git.h\"\n",
       {"src/service/api/git_api.h:1: package service/api may not include \"service/git.h\" "
        "(package service)"}},
      // A feature's own code is plain C++; Qt belongs to its widgets, which
      // may include their own feature but no other.
      {"src/views/history/deep/view.cpp",
       "#include <QWidget>\n#include \"views/history/list.h\"\n#include \"git/runner.h\"\n"
       "#include \"views/kit/kit.h\"\n#include \"views/branches/list.h\"\n",
       {"src/views/history/deep/view.cpp:1: package views/history may not include <QWidget> "
        "(package qt)",
        "src/views/history/deep/view.cpp:3: package views/history may not include "
        "\"git/runner.h\" (package git)",
        "src/views/history/deep/view.cpp:5: package views/history may not include "
        "\"views/branches/list.h\" (package views/branches)"}},
      {"src/views/history/widgets/list.cpp",
       "#include <QWidget>\n#include \"views/history/list.h\"\n#include \"views/kit/kit.h\"\n"
       "#include \"views/branches/list.h\"\n#include \"views/branches/widgets/x.h\"\n",
       {"src/views/history/widgets/list.cpp:4: package views/history/widgets may not include "
        "\"views/branches/list.h\" (package views/branches)",
        "src/views/history/widgets/list.cpp:5: package views/history/widgets may not include "
        "\"views/branches/widgets/x.h\" (package views/branches/widgets)"}},
      // A folder a pattern matched may be let include more, and stays the
      // pattern's: another folder of the pattern may not, and a widgets
      // folder may still include its own feature.
      {"src/views/history/more.cpp", "#include \"service/git.h\"\n", {}},
      {"src/views/history/widgets/more.cpp",
       "#include \"service/git.h\"\n#include \"views/history/list.h\"\n",
       {}},
      {"src/views/branches/more.cpp",
       "#include \"service/git.h\"\n",
       {"src/views/branches/more.cpp:1: package views/branches may not include \"service/git.h\" "
        "(package service)"}},
      // What a feature lets others ask of it is open to every feature; the
      // whole Git service's interface is closed to them all, tests too.
      {"src/views/history/ask.cpp",
       "#include \"views/branches/requests.h\"\n#include \"views/branches/requests_x.h\"\n"
       "#include \"service/api/git_api.h\"\n#include \"service/api/history_api.h\"\n",
       {"src/views/history/ask.cpp:2: package views/history may not include "
        "\"views/branches/requests_x.h\" (package views/branches)",
        "src/views/history/ask.cpp:3: package views/history may never include "
        "\"service/api/git_api.h\""}},
      {"src/views/history/widgets/ask_test.cpp",
       "#include \"views/branches/requests.h\"\n#include \"../../../service/api/git_api.h\"\n",
       {"src/views/history/widgets/ask_test.cpp:2: package views/history/widgets may never "
        "include \"../../../service/api/git_api.h\""}},
      {"src/views/branches/requests.h", "", {}},
      // A quoted name is first looked up beside the including file.
      {"src/base/strings.cpp",
       "#include \"../git/runner.h\"\n#include \"strings.h\"\n",
       {"src/base/strings.cpp:1: package base may not include \"../git/runner.h\" (package git)"}},
      {"src/base/strings.h", "", {}},
      {"src/git/runner.h", "", {}},
      {"bench/bench_git.cpp",
       "#include \"helper.h\"\n#include \"git/runner.h\"\n",
       {"bench/bench_git.cpp:2: package bench may not include \"git/runner.h\" (package git)"}},
      {"bench/helper.h", "", {}},
      // Files outside every package fail, so a new folder needs its rules first.
      {"src/newpkg/a.cpp",
       "#include \"base/x.h\"\n",
       {"src/newpkg/a.cpp: no package of the rules holds this file"}},
      {"src/views/loose.h", "", {"src/views/loose.h: no package of the rules holds this file"}},
      {"src/git/notes.txt", "#include \"service/git.h\"\n", {}},
  };
  // The whole tree is written before Check runs, because an include may name a file from a later
  // row: strings.cpp comes before the strings.h it finds beside itself.
  testing::TempDir dir;
  for (const auto& c : cases) {
    const fs::path path = fs::path(dir.Path()) / c.path;
    // An ofstream creates the file but not its folders.
    fs::create_directories(path.parent_path());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Check reads it.
    std::ofstream(path) << c.text;
  }
  const auto rules = ParseRules(kRules);
  ASSERT_TRUE(rules) << rules.error().what();

  const auto found = Check(*rules, dir.Path());
  for (const auto& c : cases) {
    std::vector<std::string> ofFile;
    for (const auto& line : found) {
      // The colon ends the path, so a file doesn't collect the lines of another whose name merely
      // starts the same. It fits both forms of complaint, "path:4: package ..." and "path: no
      // package ...".
      if (line.starts_with(c.path + ":")) ofFile.push_back(line);
    }
    // Compares whole vectors, so an extra, absent or reordered line fails; list expected lines in
    // the order Check returns them.
    EXPECT_EQ(ofFile, c.expected) << c.path;
  }
}

TEST(IncludeRulesTest, RefusesRulesThatNameUnknownThings) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"package base\npackage git base basee\n", "rules line 2: unknown package \"basee\""},
      {"package git @low\n", "rules line 1: unknown group \"@low\""},
      {"group @a @b\ngroup @b @a\npackage git @a\n", "group contains itself: \"@a\""},
      {"package views/x* base\n", "rules line 1: bad package name \"views/x*\""},
      {"tree bench\n", "rules line 1: tree is not a declared package: \"bench\""},
      {"pakage git\n", "rules line 1: unknown keyword \"pakage\""},
      {"package base\nalso base base\n", "also names no folder of a pattern: \"base\""},
      {"package views/* base\nalso views/* base\n", "rules line 2: bad also folder \"views/*\""},
      {"package base\nheader views/*/requests.h\n", "rules line 2: header needs a name and a list"},
      {"package base\nforbid views/* git.h\n", "forbid names an unknown package \"views/*\""},
  };
  for (const auto& c : cases) {
    const auto rules = ParseRules(c.text);
    // Has to be an assertion, since error() is read next and there is an error only when parsing
    // failed.
    ASSERT_FALSE(rules) << c.text;
    // Searches for a fragment, so a message may carry more text around it than the table spells
    // out.
    EXPECT_NE(rules.error().what().find(c.error), std::string::npos)
        << c.text << " → " << rules.error().what();
  }
}

}  // namespace
}  // namespace larkspire::include_rules
