/*
 * Runs the recent list against a real database in a temporary directory, through the service's
 * Open, Recent, ForgetRecent and ClearRecent. Some tests call remember directly to skip opening
 * repositories, or write the stored value themselves to control its text and times.
 */
#include <gtest/gtest.h>

#include "apperr/error.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "store/db.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

// Gives each test its own database and service. The directory is declared before the environment
// override, whose initializer uses its path, and the destructor body closes the database before
// the directory member is destroyed.
class ServiceRecentTest : public ::testing::Test {
 protected:
  ServiceRecentTest() : runtime_("XDG_RUNTIME_DIR", dir_.Path().c_str()) {
    db_ = store::DB::Open(ctx_, dir_.Join("app.db")).value();
    svc_ = NewTestService(nullptr, db_, {});
    git_ = svc_.git;
  }
  ~ServiceRecentTest() override { (void)db_->Close(); }

  std::vector<std::string> paths() {
    std::vector<std::string> out;
    auto list = git_->Recent(ctx_).value();  // a local: the range must outlive the loop
    for (const auto& r : list) out.push_back(r.Path);
    return out;
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempDir dir_;
  testing::ScopedEnv runtime_;
  std::shared_ptr<store::DB> db_;
  TestService svc_;
  std::shared_ptr<Git> git_;
};

TEST_F(ServiceRecentTest, OpeningListsNewestFirstOnceEachAndAtMostTen) {
  testing::TempRepo repo;
  repo.CommitFile("a", "1", "one");
  testing::TempDir plain;
  ASSERT_TRUE(git_->Open(ctx_, repo.Root()));
  ASSERT_TRUE(git_->Open(ctx_, plain.Path()));
  // Opening the first repository again must move it ahead of the plain directory without adding a
  // third entry.
  ASSERT_TRUE(git_->Open(ctx_, repo.Root()));
  auto list = git_->Recent(ctx_).value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Path, repo.Root());
  EXPECT_EQ(list[0].Branch, "main");
  EXPECT_EQ(list[1].Path, plain.Path());
  EXPECT_EQ(list[1].Branch, "");

  // Ten further paths fill the list exactly, each new one going to the front, so /r9 leads and /r0
  // ends it.
  for (int i = 0; i < 10; ++i) svc_.recent().remember(ctx_, "/r" + std::to_string(i), "r", "");
  auto names = paths();
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names.front(), "/r9");
  EXPECT_EQ(names.back(), "/r0");  // the two opened above dropped out
}

TEST_F(ServiceRecentTest, StoredValuesThatAreNotAListReadAsEmpty) {
  // An error value tests true when set, so ASSERT_FALSE means the write succeeded.
  ASSERT_FALSE(db_->SetKV(ctx_, "git.recent", "{not json"));
  EXPECT_TRUE(paths().empty());
  svc_.recent().remember(ctx_, "/a", "a", "");
  EXPECT_EQ(paths(), (std::vector<std::string>{"/a"}));

  // Twelve stored entries read as the ten newest.
  std::string twelve = "[";
  // Stored oldest first, with seconds padded to two digits, so the read has to sort before it
  // cuts: /p11 leads and /p0 and /p1 drop out.
  for (int i = 0; i < 12; ++i) {
    if (i) twelve += ",";
    twelve += R"({"path":"/p)" + std::to_string(i) +
              R"(","name":"p","openedAt":"2026-01-01T00:00:)" + (i < 10 ? "0" : "") +
              std::to_string(i) + R"(Z"})";
  }
  ASSERT_FALSE(db_->SetKV(ctx_, "git.recent", twelve + "]"));
  auto names = paths();
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names.front(), "/p11");
  EXPECT_EQ(names.back(), "/p2");
}

TEST_F(ServiceRecentTest, ForgetAndClear) {
  svc_.recent().remember(ctx_, "/a", "a", "");
  // The trailing slash makes this a separate entry, which forgetting "/a" must leave alone.
  svc_.recent().remember(ctx_, "/a/", "a", "");
  ASSERT_FALSE(git_->ForgetRecent(ctx_, " /a "));
  EXPECT_EQ(paths(), (std::vector<std::string>{"/a/"}));
  // Only spaces trim to an empty path, which is refused before the list is touched.
  auto blank = git_->ForgetRecent(ctx_, "  ");
  EXPECT_EQ(apperr::CodeOf(blank), "validation");
  ASSERT_FALSE(git_->ClearRecent(ctx_));
  // Clearing stores an empty JSON array instead of removing the key.
  EXPECT_EQ(db_->GetKV(ctx_, "git.recent").value().value(), "[]");
  EXPECT_TRUE(paths().empty());

  // Without a database, reading gives an empty list and clearing succeeds without doing anything.
  auto noDB = Git::NewGit(nullptr, nullptr, {});
  EXPECT_TRUE(noDB->Recent(ctx_).value().empty());
  EXPECT_FALSE(noDB->ClearRecent(ctx_));
}

}  // namespace
}  // namespace larkspire::service
