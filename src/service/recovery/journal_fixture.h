#pragma once

// Test-only: a Git service over a real database in a temporary folder, for
// tests that read the rewrite journal.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "service/git.h"
#include "service/service_fixture.h"
#include "store/db.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::service {

class JournalFixture : public ::testing::Test {
 protected:
  std::vector<model::Rewrite> journal(const std::string& id) {
    auto list = db_->ListRewrites(ctx_, id, 0);
    EXPECT_THAT(list, ::larkspire::testing::IsOk());
    return list ? *list : std::vector<model::Rewrite>{};
  }

  void SetUp() override {
    ASSERT_OK_AND_ASSIGN(auto db, store::DB::Open(ctx_, dir_.Join("app.db")));
    db_ = db;
    svc_ = NewTestService(nullptr, db_, log_.logger);
    git_ = svc_.git;
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempDir dir_;
  testing::RecordingLogger log_;
  std::shared_ptr<store::DB> db_;
  TestService svc_;
  std::shared_ptr<Git> git_;
};

}  // namespace larkspire::service
