// The bundle screens' rules without Git: proposed file names and prefixes,
// the prefix rule, the ref lists and when Export… and Import can run.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/bundles/bundles_part.h"
#include "views/framework/fake_host.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Checks the naming functions and the part's two allowed answers with tables of inputs and
// expected results. Each test walks its table and puts the row's input or expected name in a
// SCOPED_TRACE, so a failure tells which row broke. The naming tests call free functions and need
// no setup. The last one builds a part on a fake host and sets its fields directly, without
// opening a dialog.
TEST(BundleNames, SanitizedComponents) {
  struct Case {
    std::string name;
    const char* fallback;
    std::string want;
  };
  // Names are handled byte by byte, so one made only of multibyte characters shrinks to a single
  // "-", which is trimmed away and leaves the fallback. "版本-v2" becomes "--v2" first, then "v2".
  const Case cases[] = {
      {"larkspire", "repository", "larkspire"},
      {"  my repo (copy) ", "repository", "my-repo-copy"},
      {"feature/x", "branch", "feature-x"},
      {"日本語の名前", "repository", "repository"},
      {"版本-v2", "repository", "v2"},
      {"--.__", "repository", "repository"},
      {"..hidden..", "bundle", "hidden"},
      {"", "branch", "branch"},
      {"a  b\t\tc", "x", "a-b-c"},
      {std::string(60, 'b'), "branch", std::string(48, 'b')},
      // cut at 48, then the trailing "-" trimmed again
      {std::string(47, 'c') + "-d", "branch", std::string(47, 'c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitizeBundleName(c.name, c.fallback), c.want);
  }
}

TEST(BundleNames, ProposedExportFiles) {
  struct Case {
    const char* repo;
    const char* scope;
    const char* branch;
    const char* want;
  };
  // An empty scope is named like "all", and the branch is ignored outside the "branch" scope.
  // Repository and branch fall back separately: "my repo!" gives "my-repo", while "分支" leaves
  // nothing and gives "branch".
  const Case cases[] = {
      {"larkspire", "all", "", "larkspire-all.bundle"},
      {"larkspire", "", "main", "larkspire-all.bundle"},
      {"larkspire", "head", "main", "larkspire-head.bundle"},
      {"larkspire", "branch", "feature/bundle export", "larkspire-feature-bundle-export.bundle"},
      {"my repo!", "branch", "分支", "my-repo-branch.bundle"},
      {"???", "all", "", "repository-all.bundle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(bundleExportName(c.repo, c.scope, c.branch), c.want);
  }
}

TEST(BundleNames, PrefixRuleAndProposedPrefix) {
  struct Prefix {
    std::string prefix;
    bool valid;
  };
  // The lengths 64 and 65 sit on either side of the limit. Case matters for "HEAD" but not for
  // ".lock", so "head" passes and "name.LOCK" does not. A "-" is refused at the front only.
  const Prefix prefixes[] = {
      {"team", true},
      {"a.b", true},
      {"v2_1-x", true},
      {"my_bundle-1.0", true},
      {std::string(64, 'p'), true},
      {"", false},
      {".", false},
      {"..", false},
      {".hidden", false},
      {"name.", false},
      {"name.lock", false},
      {"name.LOCK", false},
      {"team/x", false},
      {"équipe", false},
      {"a b", false},
      {std::string(65, 'p'), false},
      {"-x", false},
      {"HEAD", false},
      {"x-", true},
      {"head", true},
  };
  for (const Prefix& p : prefixes) {
    SCOPED_TRACE(p.prefix);
    EXPECT_EQ(validBundlePrefix(p.prefix), p.valid);
  }

  struct Path {
    const char* path;
    const char* want;
  };
  // "state.lock.bundle" loses its extension and passes the sanitiser unchanged as "state.lock";
  // the prefix rule then refuses it, which gives "bundle". For ".bundle" and "数据.bundle" the
  // sanitiser itself falls back.
  const Path paths[] = {
      {"/tmp/release-1.2.bundle", "release-1.2"},
      {"/tmp/team.bundle", "team"},
      {"/tmp/no-extension", "no-extension"},
      {"/tmp/archive.tar.bundle", "archive.tar"},
      {"/tmp/state.lock.bundle", "bundle"},
      {"/tmp/数据.bundle", "bundle"},
      {"/tmp/.bundle", "bundle"},
      {"/tmp/my repo.bundle", "my-repo"},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.path);
    EXPECT_EQ(bundlePrefixFromPath(p.path), p.want);
  }
}

TEST(BundleNames, RefTextListsTwelveAndCountsTheRest) {
  auto names = [](int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back("refs/heads/b" + std::to_string(i));
    return out;
  };
  // Newlines plus one, because bundleRefText ends without a newline; an empty text counts as no
  // lines.
  auto lines = [](const std::string& s) {
    return s.empty() ? 0 : int(std::count(s.begin(), s.end(), '\n')) + 1;
  };
  struct Case {
    int count;
    int lines;
    std::string last;
  };
  // 12 and 13 sit on either side of the limit: the thirteenth name is replaced by a line counting
  // it, so 13 and 15 names both give 13 lines.
  const Case cases[] = {
      {0, 0, ""},
      {1, 1, "refs/heads/b1"},
      {12, 12, "refs/heads/b12"},
      {13, 13, L::WorkbenchBundleResultMore("1")},
      {15, 13, L::WorkbenchBundleResultMore("3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const std::string text = bundleRefText(names(c.count));
    EXPECT_EQ(lines(text), c.lines);
    EXPECT_TRUE(text.ends_with(c.last));
  }
  // bundleRefList shows the refs' names the same way, bytes as stored.
  const std::vector<model::BundleRef> refs = {{"HEAD", "1", "head"},
                                              {"refs/heads/odd\x1b[0m\xff", "2", "branch"}};
  EXPECT_EQ(bundleRefList(refs), "HEAD\nrefs/heads/odd\x1b[0m\xff");
}

TEST(BundleNames, WhenExportAndImportCanRun) {
  FakeHost host;
  auto app = newOnePart(&host, registerBundles, config::Default(), {});
  struct Export {
    const char* scope;
    const char* branch;
    bool busy;
    bool allowed;
  };
  // A branch of spaces counts as no branch, and a running export blocks even the "all" scope,
  // which needs no branch.
  const Export exports[] = {
      {"all", "", false, true},       {"", "", false, true},           {"head", "", false, true},
      {"branch", "  ", false, false}, {"branch", "main", false, true}, {"all", "", true, false},
  };
  // One part serves all rows, so each row sets the scope, the branch and the busy flag, leaving
  // nothing over from the row before.
  for (const Export& e : exports) {
    SCOPED_TRACE(std::string(e.scope) + "/" + e.branch);
    app->bundleScope = e.scope;
    app->bundleBranch = e.branch;
    app->bundleExportBusy = e.busy;
    EXPECT_EQ(app->bundleExportAllowed(), e.allowed);
  }
  struct Import {
    const char* prefix;
    bool busy;
    bool allowed;
  };
  // " team " is expected to pass although validBundlePrefix refuses spaces, so the answer has to
  // rest on the trimmed text.
  const Import imports[] = {
      {" team ", false, true}, {"team/x", false, false}, {"x.lock", false, false},
      {"", false, false},      {"team", true, false},
  };
  for (const Import& i : imports) {
    SCOPED_TRACE(i.prefix);
    app->bundleImportPrefix = i.prefix;
    app->bundleImportBusy = i.busy;
    EXPECT_EQ(app->bundleImportAllowed(), i.allowed);
  }
}

}  // namespace
}  // namespace larkspire::views
