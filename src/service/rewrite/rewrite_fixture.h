#pragma once

// Test-only: a Git service over a real database (for the rewrite journal)
// and one temporary repository with a helper per history check.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "service/service_fixture.h"
#include "store/db.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {

class RewriteFixture : public ::testing::Test {
 protected:
  RewriteFixture() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    auto db = store::DB::Open(ctx_, scratch_.Join("app.db"));
    EXPECT_THAT(db, ::larkspire::testing::IsOk());
    db_ = *db;
    svc_ = NewTestService(nullptr, db_, {});
    git_ = svc_.git;
  }

  void open() {
    ASSERT_OK_AND_ASSIGN(auto r, git_->Open(ctx_, repo_.Root()));
    id_ = r.ID;
  }

  // Commits a, b, c, d (files a.txt … d.txt), then opens the repository.
  void fourCommits() {
    for (std::string name : {"a", "b", "c", "d"}) {
      hashes_.push_back(repo_.CommitFile(name + ".txt", name + "\n", name));
    }
    open();
  }

  // The subjects of HEAD's history, newest first, one per line.
  std::string subjects() const { return repo_.Git({"log", "--format=%s"}); }
  std::string tree(const std::string& rev) const {
    return repo_.Git({"rev-parse", rev + "^{tree}"});
  }
  // An interactive rebase is in progress.
  bool rebasing() const {
    struct stat st {};
    return ::stat(repo_.Path(".git/rebase-merge").c_str(), &st) == 0;
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  std::shared_ptr<store::DB> db_;
  TestService svc_;
  std::shared_ptr<Git> git_;
  testing::TempRepo repo_;
  std::string id_;
  std::vector<std::string> hashes_;  // of fourCommits, oldest first
};

}  // namespace larkspire::service
