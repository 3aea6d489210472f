#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "apperr/codes.h"
#include "base/file.h"
#include "base/strings.h"
#include "service/admin/admin.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

// Cases name only the fields that matter.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspire::service {
namespace {

using ::testing::ElementsAre;
using testing::HasCode;
using ::testing::IsEmpty;
using testing::IsOk;
namespace codes = apperr::codes;

// Every ref of repo below root, as "name sha" lines with root removed.
std::string refsUnder(const testing::TempRepo& repo, const std::string& root) {
  std::string out;
  std::istringstream in(repo.Git({"for-each-ref", "--format=%(refname) %(objectname)", root}));
  for (std::string line; std::getline(in, line);) out += line.substr(root.size()) + "\n";
  return out;
}

class ServiceBundlesTest : public ServiceRepoFixture {
 protected:
  void SetUp() override {
    first_ = repo_.CommitFile("a.txt", "one\n", "first");
    repo_.Git({"branch", "feature/x"});
    second_ = repo_.CommitFile("a.txt", "two\n", "second");
    repo_.Git({"tag", "-a", "-m", "release", "v1", first_});
    repo_.Git({"tag", "light"});
    open();
  }
  // A repository with the source's first commit only, opened.
  std::string openFresh() {
    auto opened = git_->Open(ctx_, fresh_.Root());
    EXPECT_THAT(opened, IsOk());
    return opened ? opened->ID : std::string();
  }
  std::string out(const std::string& name) const { return dir_.Join(name); }

  testing::TempDir dir_;
  testing::TempRepo fresh_;
  std::string first_, second_;
};

TEST_F(ServiceBundlesTest, AnExportedBundleImportsWithIdenticalRefs) {
  auto info = git_->ExportBundle(ctx_, id_, out("all.bundle"), {.Scope = "", .Name = ""});
  ASSERT_THAT(info, IsOk());
  EXPECT_EQ(info->Scope, "all");
  EXPECT_EQ(info->Path, out("all.bundle"));
  EXPECT_GT(info->Size, 0);
  EXPECT_EQ(info->Refs.size(), 5u);  // HEAD, main, feature/x, light, v1

  const std::string fresh = openFresh();
  auto listed = git_->InspectBundle(ctx_, fresh, out("all.bundle"));
  ASSERT_THAT(listed, IsOk());
  EXPECT_EQ(listed->size(), info->Refs.size());

  auto imported = git_->ImportBundle(ctx_, fresh, out("all.bundle"), " team ");
  ASSERT_THAT(imported, IsOk());
  EXPECT_EQ(imported->Prefix, "team");
  EXPECT_THAT(imported->Created,
              ElementsAre("refs/remotes/bundle/team/feature/x", "refs/remotes/bundle/team/main",
                          "refs/tags/light", "refs/tags/v1"));
  EXPECT_THAT(imported->Skipped, IsEmpty());
  EXPECT_EQ(refsUnder(fresh_, "refs/remotes/bundle/team/"), refsUnder(repo_, "refs/heads/"));
  EXPECT_EQ(refsUnder(fresh_, "refs/tags/"), refsUnder(repo_, "refs/tags/"));
  EXPECT_EQ(testing::RunGit(fresh_.Root(), {"rev-parse", "--verify", "-q", "HEAD"}).ExitStatus, 1)
      << "HEAD of the unborn branch stays unborn";

  // The same bundle again: every branch is skipped, nothing is fetched.
  auto again = git_->ImportBundle(ctx_, fresh, out("all.bundle"), "team");
  ASSERT_THAT(again, IsOk());
  EXPECT_THAT(again->Created, IsEmpty());
  EXPECT_THAT(again->Updated, IsEmpty());
  EXPECT_THAT(again->Skipped,
              ElementsAre("refs/remotes/bundle/team/feature/x", "refs/remotes/bundle/team/main",
                          "refs/tags/light", "refs/tags/v1"));
}

// A prefix Git would read as an option, or HEAD, imports nothing.
TEST_F(ServiceBundlesTest, ImportRefusesPrefixesLikeAnOptionOrHEAD) {
  ASSERT_THAT(git_->ExportBundle(ctx_, id_, out("all.bundle"), {}), IsOk());
  const std::string fresh = openFresh();
  for (const std::string prefix : {"-x", "HEAD", " --all "}) {
    EXPECT_THAT(git_->ImportBundle(ctx_, fresh, out("all.bundle"), prefix),
                HasCode(codes::Validation, "git.bundle.import", "invalid bundle prefix"))
        << prefix;
  }
  EXPECT_EQ(fresh_.Git({"for-each-ref", "--format=%(refname)"}), "");
}

TEST_F(ServiceBundlesTest, ImportSkipsTagsThatWouldStandInForABranchOrHEAD) {
  // Tags made by another tool; "topic" is a branch only in the importing
  // repository.
  repo_.Git({"tag", "HEAD", first_});
  repo_.Git({"tag", "main", first_});
  repo_.Git({"tag", "topic", first_});
  fresh_.CommitFile("f.txt", "f\n", "fresh");
  fresh_.Git({"branch", "topic"});
  const std::string fresh = openFresh();
  ASSERT_THAT(git_->ExportBundle(ctx_, id_, out("all.bundle"), {}), IsOk());

  auto got = git_->ImportBundle(ctx_, fresh, out("all.bundle"), "p");
  ASSERT_THAT(got, IsOk());
  EXPECT_THAT(got->Created,
              ElementsAre("refs/remotes/bundle/p/feature/x", "refs/remotes/bundle/p/main",
                          "refs/tags/light", "refs/tags/v1"));
  EXPECT_THAT(got->Skipped, ElementsAre("refs/tags/HEAD", "refs/tags/main", "refs/tags/topic"));
  EXPECT_EQ(fresh_.Git({"for-each-ref", "--format=%(refname)", "refs/tags"}),
            "refs/tags/light\nrefs/tags/v1\n");
}

TEST_F(ServiceBundlesTest, ImportMovesTrackingRefsAndKeepsLocalTags) {
  // The fresh repository has its own branch and a tag "light" of its own,
  // and an older main imported before.
  fresh_.CommitFile("f.txt", "f\n", "fresh");
  fresh_.Git({"tag", "light"});
  const std::string localHead = fresh_.Head();
  fresh_.Git(
      {"fetch", "-q", "--no-tags", repo_.Root(), "+refs/heads/main:refs/remotes/bundle/p/main"});
  fresh_.Git({"update-ref", "refs/remotes/bundle/p/main", first_});
  const std::string fresh = openFresh();
  ASSERT_THAT(git_->ExportBundle(ctx_, id_, out("all.bundle"), {}), IsOk());

  auto got = git_->ImportBundle(ctx_, fresh, out("all.bundle"), "p");
  ASSERT_THAT(got, IsOk());
  EXPECT_THAT(got->Created, ElementsAre("refs/remotes/bundle/p/feature/x", "refs/tags/v1"));
  EXPECT_THAT(got->Updated, ElementsAre("refs/remotes/bundle/p/main"));
  EXPECT_THAT(got->Skipped, ElementsAre("refs/tags/light"));
  EXPECT_EQ(base::TrimSpace(fresh_.Git({"rev-parse", "refs/tags/light"})), localHead);
  EXPECT_EQ(base::TrimSpace(fresh_.Git({"rev-parse", "refs/remotes/bundle/p/main"})), second_);
  EXPECT_EQ(fresh_.Head(), localHead) << "the local branch stays";
}

TEST_F(ServiceBundlesTest, ABundleOfHeadAloneImportsAsHead) {
  repo_.Git({"checkout", "-q", "--detach"});
  ASSERT_THAT(git_->ExportBundle(ctx_, id_, out("head.bundle"), {.Scope = "HEAD"}), IsOk());
  auto got = git_->ImportBundle(ctx_, openFresh(), out("head.bundle"), "h");
  ASSERT_THAT(got, IsOk());
  EXPECT_THAT(got->Created, ElementsAre("refs/remotes/bundle/h/head"));
}

TEST_F(ServiceBundlesTest, ScopesAndNamesAreNormalised) {
  for (const model::BundleSpec& spec : {model::BundleSpec{"branch", "feature/x"},
                                        model::BundleSpec{" BRANCH ", "refs/heads/feature/x"},
                                        model::BundleSpec{"Branch", " feature/x "}}) {
    auto info = git_->ExportBundle(ctx_, id_, out("b.bundle"), spec);
    ASSERT_THAT(info, IsOk()) << spec.Scope;
    EXPECT_EQ(info->Scope, "branch");
    EXPECT_EQ(info->Name, "feature/x");
    ASSERT_EQ(info->Refs.size(), 1u);
    EXPECT_EQ(info->Refs[0].Ref, "refs/heads/feature/x");
    EXPECT_EQ(info->Refs[0].Kind, "branch");
  }
}

TEST_F(ServiceBundlesTest, RefusesWhatCannotBeExportedOrRead) {
  auto errOf = [](auto r) { return r ? base::Err() : r.error(); };
  testing::TempRepo empty;
  auto emptyID = git_->Open(ctx_, empty.Root())->ID;
  ASSERT_FALSE(base::WriteFileAtomic(out("junk.bundle"), "# v2 git bundle\nnot really\n"));
  const std::string sparse = out("sparse.bundle");
  ASSERT_FALSE(base::WriteFileAtomic(sparse, ""));
  ASSERT_EQ(::truncate(sparse.c_str(), int64_t{2} << 30), 0);
  const std::string tooBig = out("big.bundle");
  ASSERT_FALSE(base::WriteFileAtomic(tooBig, ""));
  ASSERT_EQ(::truncate(tooBig.c_str(), (int64_t{2} << 30) + 1), 0);

  struct Case {
    std::string name;
    base::Err err;
    std::string code, op, msg;
  };
  const std::string x = "git.bundle.export", i = "git.bundle.inspect", m = "git.bundle.import";
  const std::vector<Case> cases = {
      {"no refs", errOf(git_->ExportBundle(ctx_, emptyID, out("e"), {})), codes::Validation, x,
       "repository has no refs to export"},
      {"no HEAD commit", errOf(git_->ExportBundle(ctx_, emptyID, out("e"), {"head", ""})),
       codes::Validation, x, "HEAD has no commit to export"},
      {"folder", errOf(git_->ExportBundle(ctx_, id_, dir_.Path(), {})), codes::Validation, x,
       "destination is a folder"},
      {"missing folder", errOf(git_->ExportBundle(ctx_, id_, out("no/such.bundle"), {})), codes::IO,
       x, "destination folder is not available"},
      {"empty destination", errOf(git_->ExportBundle(ctx_, id_, "", {})), codes::Validation, x,
       "missing destination"},
      {"unknown scope", errOf(git_->ExportBundle(ctx_, id_, out("e"), {"remote", "x"})),
       codes::Validation, x, "unknown bundle scope"},
      {"option-like branch", errOf(git_->ExportBundle(ctx_, id_, out("e"), {"branch", "--all"})),
       codes::Validation, x, "invalid branch name"},
      {"missing tag", errOf(git_->ExportBundle(ctx_, id_, out("e"), {"tag", "v9"})),
       codes::NotFound, x, "tag not found"},
      {"blank path", errOf(git_->InspectBundle(ctx_, id_, "")), codes::Validation, i,
       "missing bundle path"},
      {"missing file", errOf(git_->InspectBundle(ctx_, id_, out("none"))), codes::NotFound, i, ""},
      {"a folder", errOf(git_->InspectBundle(ctx_, id_, dir_.Path())), codes::GitBundleInvalid, i,
       "bundle is not a regular file"},
      {"not a bundle", errOf(git_->InspectBundle(ctx_, id_, out("junk.bundle"))),
       codes::GitBundleInvalid, i, ""},
      // The prefix is checked after the size: 2 GiB pass, one byte more not.
      {"2 GiB pass", errOf(git_->ImportBundle(ctx_, id_, sparse, "")), codes::Validation, m,
       "invalid bundle prefix"},
      {"one byte more is refused", errOf(git_->ImportBundle(ctx_, id_, tooBig, "")),
       codes::GitBundleTooLarge, m, "bundle exceeds the read limit"},
      {"bad prefix", errOf(git_->ImportBundle(ctx_, id_, out("junk.bundle"), "a/b")),
       codes::Validation, m, "invalid bundle prefix"},
  };
  for (const Case& c : cases) EXPECT_THAT(c.err, HasCode(c.code, c.op, c.msg)) << c.name;
  EXPECT_FALSE(std::filesystem::exists(out("e")));
}

TEST(BundleNamesTest, PrefixesAndRefNames) {
  using Names = std::vector<std::string>;
  for (const std::string& ok : Names{"team", "a.b", "v2_1-x", std::string(64, 'p')}) {
    EXPECT_TRUE(Admin::ValidBundlePrefix(ok)) << ok;
  }
  for (const std::string& bad : Names{"", ".a", "a.", "x.LOCK", "a/b", "caf\xc3\xa9", ".", "..",
                                      std::string(65, 'p'), "-x", "HEAD"}) {
    EXPECT_FALSE(Admin::ValidBundlePrefix(bad)) << bad;
  }
  for (const std::string& ok : Names{"main", "feature/x", "caf\xc3\xa9", "a.b/c-d_e"}) {
    EXPECT_TRUE(Admin::ValidBundleRefName(ok)) << ok;
  }
  for (const std::string& bad : Names{
           "",   "@",   "-x", "/x",  "x/", "x.",  "a..b",  "a@{b", "a\\b", "a b",      "a\tb",
           "a*", "a:b", "a?", "a[b", "a^", "a~1", "a\x7f", "a//b", "a/.b", "a/b.Lock", ".hidden"}) {
    EXPECT_FALSE(Admin::ValidBundleRefName(bad)) << bad;
  }
}

}  // namespace
}  // namespace larkspire::service
