/*
 * Checks the links built from a remote's fetch URL against complete expected strings. The first
 * test covers the web address alone, on which every page link rests; the second runs the five page
 * functions over the same remotes, one row per remote. The last two cover escaping in paths and
 * queries, and the inputs that must give an empty string.
 */
#include "model/web_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::model {
namespace {

// The password "p@ss" holds an "@" itself, so the user information has to be removed up to the
// last "@" before the host; stopping at the first would leave "ss@" in the link. The "git@" rows
// with an empty host, an empty path or no colon each reach a different check.
TEST(ModelWebLinksTest, WebAddressOfARemote) {
  struct Case {
    std::string url, web;
  } cases[] = {
      {"https://github.com/team/app.git", "https://github.com/team/app"},
      {" http://git.example.org/team/app \n", "http://git.example.org/team/app"},
      {"https://user:p@ss@github.com/team/app.git", "https://github.com/team/app"},
      {"git@github.com:team/app.git", "https://github.com/team/app"},
      {"git@gitlab.com:group/sub/app", "https://gitlab.com/group/sub/app"},
      {"git@host:", ""},
      {"git@:team/app.git", ""},
      {"git@host", ""},
      {"ssh://git@github.com/team/app.git", ""},
      {"git://github.com/team/app.git", ""},
      {"/srv/repos/app.git", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(BrowserURLForRemote(c.url), c.web);
  }
}

TEST(ModelWebLinksTest, PagesOfEachForge) {
  struct Case {
    std::string remote;
    std::string commit, branch, tag, compare, pullRequest;
  };
  // The mixed-case GitLab host shows that the forge is matched without regard to case while the
  // link keeps its spelling. The last row is a host with neither forge's marker, which must get
  // the same shapes as GitHub.
  const std::vector<Case> cases = {
      {"git@github.com:team/app.git", "https://github.com/team/app/commit/abc123",
       "https://github.com/team/app/tree/feature%2Flogin",
       "https://github.com/team/app/releases/tag/v1.0%20rc",
       "https://github.com/team/app/compare/main...feature%2Flogin",
       "https://github.com/team/app/compare/feature%2Flogin?expand=1"},
      {"https://GitLab.example.com/group/app.git",
       "https://GitLab.example.com/group/app/-/commit/abc123",
       "https://GitLab.example.com/group/app/-/tree/feature%2Flogin",
       "https://GitLab.example.com/group/app/-/tags/v1.0%20rc",
       "https://GitLab.example.com/group/app/-/compare/main...feature%2Flogin",
       "https://GitLab.example.com/group/app/-/merge_requests/new?merge_request%5Bsource_branch%5D="
       "feature%2Flogin"},
      {"git@bitbucket.org:team/app.git", "https://bitbucket.org/team/app/commits/abc123",
       "https://bitbucket.org/team/app/branch/feature%2Flogin",
       "https://bitbucket.org/team/app/src/v1.0%20rc/",
       "https://bitbucket.org/team/app/pull-requests/new?source=feature%2Flogin&dest=main",
       "https://bitbucket.org/team/app/pull-requests/new?source=feature%2Flogin"},
      {"https://codeberg.org/team/app", "https://codeberg.org/team/app/commit/abc123",
       "https://codeberg.org/team/app/tree/feature%2Flogin",
       "https://codeberg.org/team/app/releases/tag/v1.0%20rc",
       "https://codeberg.org/team/app/compare/main...feature%2Flogin",
       "https://codeberg.org/team/app/compare/feature%2Flogin?expand=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.remote);
    // The blanks around the hash must be trimmed, since the hash is not escaped and they would end
    // up in the link.
    EXPECT_EQ(CommitBrowserURL(c.remote, " abc123 "), c.commit);
    EXPECT_EQ(BranchBrowserURL(c.remote, "feature/login"), c.branch);
    EXPECT_EQ(TagBrowserURL(c.remote, "v1.0 rc"), c.tag);
    EXPECT_EQ(CompareBrowserURL(c.remote, "main", "feature/login"), c.compare);
    EXPECT_EQ(PullRequestURL(c.remote, "feature/login"), c.pullRequest);
  }
}

// The same character can need different treatment by place: "+" stays as it is in a path segment
// but becomes "%2B" in a query, where a bare "+" means a blank. Escaping works on bytes, so the
// two-byte "é" turns into two escapes, "%C3%A9".
TEST(ModelWebLinksTest, EscapesNamesForPathsAndQueries) {
  const std::string gh = "https://github.com/t/a";
  const std::string bb = "https://bitbucket.org/t/a";
  struct Case {
    std::string got, want;
  } cases[] = {
      {BranchBrowserURL(gh, "my branch"), gh + "/tree/my%20branch"},
      {PullRequestURL(bb, "my branch"), bb + "/pull-requests/new?source=my+branch"},
      {BranchBrowserURL(gh, "a?b#c;d,e%f"), gh + "/tree/a%3Fb%23c%3Bd%2Ce%25f"},
      {BranchBrowserURL(gh, "a+b=c@d:e&f$g~h_i"), gh + "/tree/a+b=c@d:e&f$g~h_i"},
      {PullRequestURL(bb, "a+b&c=d"), bb + "/pull-requests/new?source=a%2Bb%26c%3Dd"},
      {BranchBrowserURL(gh, "\xc3\xa9t\xc3\xa9"), gh + "/tree/%C3%A9t%C3%A9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(ModelWebLinksTest, NothingWithoutAnAddressOrAnArgument) {
  const std::string gh = "git@github.com:t/a.git";
  EXPECT_EQ(CommitBrowserURL("ssh://git@github.com/t/a.git", "abc"), "");
  EXPECT_EQ(CommitBrowserURL(gh, " "), "");
  EXPECT_EQ(BranchBrowserURL(gh, ""), "");
  EXPECT_EQ(TagBrowserURL("", "v1"), "");
  // A blank in either position must empty the whole link, so each side of the comparison is left
  // blank once.
  EXPECT_EQ(CompareBrowserURL(gh, "main", "\t"), "");
  EXPECT_EQ(CompareBrowserURL(gh, "", "dev"), "");
  EXPECT_EQ(PullRequestURL(gh, " \n"), "");
}

}  // namespace
}  // namespace larkspire::model
