// A commit's web pages, its patch on the clipboard and its exports.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "locales/catalog_gen.h"
#include "views/history/blame_compare_fixture.h"
#include "views/history/commit_links_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class CommitLinksTest : public CommitLinksTestOn<BlameCompareTest> {};

TEST_F(CommitLinksTest, WebPagesByForge) {
  struct Case {
    const char* name;
    std::vector<model::Remote> remotes;
    std::string upstream;  // of the current branch
    std::string commitURL, compareURL;
  };
  const std::string h = "0123456789abcdef0123456789abcdef01234567";
  const Case cases[] = {
      {"github over ssh",
       {{"origin", "git@github.com:o/r.git", ""}},
       "",
       "https://github.com/o/r/commit/" + h,
       "https://github.com/o/r/compare/main...feature%2Fx"},
      {"gitlab, origin preferred over the first remote",
       {{"backup", "https://example.org/b/r.git", ""},
        {"origin", "https://gitlab.com/g/r.git", ""}},
       "",
       "https://gitlab.com/g/r/-/commit/" + h,
       "https://gitlab.com/g/r/-/compare/main...feature%2Fx"},
      {"bitbucket, the first remote without origin",
       {{"up", "https://user:secret@bitbucket.org/t/r.git", ""}},
       "",
       "https://bitbucket.org/t/r/commits/" + h,
       "https://bitbucket.org/t/r/pull-requests/new?source=feature%2Fx&dest=main"},
      {"the upstream's remote preferred over origin",
       {{"origin", "https://gitlab.com/g/r.git", ""}, {"fork", "https://github.com/f/r.git", ""}},
       "fork/main",
       "https://github.com/f/r/commit/" + h,
       "https://github.com/f/r/compare/main...feature%2Fx"},
      {"the longest remote name before the upstream's branch",
       {{"team", "https://gitlab.com/t/r.git", ""},
        {"team/fork", "https://github.com/tf/r.git", ""}},
       "team/fork/main",
       "https://github.com/tf/r/commit/" + h,
       "https://github.com/tf/r/compare/main...feature%2Fx"},
      {"an upstream of no listed remote falls back to origin",
       {{"backup", "https://example.org/b/r.git", ""},
        {"origin", "https://gitlab.com/g/r.git", ""}},
       "gone/main",
       "https://gitlab.com/g/r/-/commit/" + h,
       "https://gitlab.com/g/r/-/compare/main...feature%2Fx"},
      {"no browsable address", {{"origin", "/srv/git/r.git", ""}}, "", "", ""},
      {"no remotes", {}, "", "", ""},
  };
  open(repo_.Root());
  ASSERT_EQ(app_->gitRepo->Branch, "main");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.openedURLs.clear();
    host_.copied.clear();
    app_->clearToast();
    app_->gitRemotes = c.remotes;
    if (!app_->gitStatus) app_->gitStatus.emplace();
    app_->gitStatus->Upstream = c.upstream;

    app_->openCommitOnRemote(" " + h + " ");
    app_->copyCommitLink(h);
    // HEAD, the base of a branch comparison, goes to the forge as the branch.
    app_->compareOld = "HEAD";
    app_->compareNew = "feature/x";
    app_->openCompareInBrowser();

    if (c.commitURL.empty()) {
      EXPECT_TRUE(host_.openedURLs.empty());
      EXPECT_TRUE(host_.copied.empty());
      EXPECT_EQ(app_->toastMsg(), L::WorkbenchOpenCommitMissing());
    } else {
      EXPECT_EQ(host_.openedURLs, (std::vector<std::string>{c.commitURL, c.compareURL}));
      EXPECT_EQ(host_.copied, (std::vector<std::string>{c.commitURL}));
    }
  }
}

}  // namespace
}  // namespace larkspire::views
