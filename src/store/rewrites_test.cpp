/*
 * Exercises the journal of history rewrites against a real database that is fresh for every test.
 * Records are saved through mustSave where pruning has to succeed, then read back through the DB's
 * own methods; countOf looks at the table itself, past the cap that listing applies. Raw SQL sets
 * up what a save doesn't produce, namely a failing delete and values of the wrong type. Together
 * the tests pin down the cap of 50 records per repository, their order and their scope.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/time.h"
#include "model/rewrite.h"
#include "store/db.h"
#include "store/test_helpers.h"
#include "testing/matchers.h"

namespace larkspire::store {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

using testutil::Ctx;
using testutil::ExpectCoded;
using testutil::MustExec;

// n marks the four commit fields, so n = 1 gives ob1, ot1, nb1 and nt1, and swapped columns would
// show.
model::Rewrite record(const std::string& repo, base::Time createdAt, int n = 0) {
  const std::string tag = std::to_string(n);
  return model::Rewrite{0,          repo,       model::rewrite_kind::Rebase,
                        "ob" + tag, "ot" + tag, "nb" + tag,
                        "nt" + tag, createdAt};
}

class StoreRewritesTest : public testutil::DBFixture {
 protected:
  // Returns an empty record when the save fails, so the caller goes on with id 0 after the
  // recorded failure.
  model::Rewrite mustSave(const model::Rewrite& rewrite) {
    auto saved = db_->SaveRewrite(Ctx(), rewrite);
    EXPECT_THAT(saved, IsOk());
    if (!saved) return {};
    EXPECT_FALSE(saved->PruneErr) << saved->PruneErr.what();
    return saved->Rewrite;
  }

  std::vector<int64_t> listIDs(const std::string& repo, int64_t limit = 0) {
    auto list = db_->ListRewrites(Ctx(), repo, limit);
    EXPECT_THAT(list, IsOk());
    std::vector<int64_t> ids;
    for (const auto& r : list.value_or(std::vector<model::Rewrite>{})) ids.push_back(r.ID);
    return ids;
  }

  std::string countOf(const std::string& repo) {
    return testutil::Scalar(*db_,
                            "SELECT COUNT(*) FROM git_rewrites WHERE repo_id = '" + repo + "'");
  }
};

TEST_F(StoreRewritesTest, RoundTrip) {
  model::Rewrite in = record("/repo", base::Time::FromUnixMilli(1'700'000'000'123).In(7200), 1);
  in.ID = 99;  // ignored
  model::Rewrite saved = mustSave(in);
  EXPECT_GT(saved.ID, 0);
  EXPECT_NE(saved.ID, 99);
  in.ID = saved.ID;
  EXPECT_EQ(saved, in);

  ASSERT_OK_AND_ASSIGN(auto got, db_->GetRewrite(Ctx(), "/repo", saved.ID));
  // in still has the offset of 7200 s while got has 0, so this equality compares instants and the
  // offset is checked apart.
  EXPECT_EQ(got, in);
  EXPECT_EQ(got.CreatedAt.OffsetSeconds(), 0) << "read back in UTC";
  EXPECT_EQ(listIDs("/repo"), std::vector<int64_t>{saved.ID});
}

TEST_F(StoreRewritesTest, ZeroCreationTimeMeansNow) {
  const int64_t before = base::Time::Now().UnixMilli();
  model::Rewrite saved = mustSave(record("/repo", base::Time()));
  const int64_t after = base::Time::Now().UnixMilli();
  EXPECT_GE(saved.CreatedAt.UnixMilli(), before);
  EXPECT_LE(saved.CreatedAt.UnixMilli(), after);
  ASSERT_OK_AND_ASSIGN(auto got, db_->GetRewrite(Ctx(), "/repo", saved.ID));
  EXPECT_EQ(got.CreatedAt.UnixMilli(), saved.CreatedAt.UnixMilli());
}

TEST_F(StoreRewritesTest, KeepsTheNewestFiftyPerRepository) {
  struct Case {
    std::string name;
    bool sameMillisecond;  // then the id orders
  };
  const std::vector<Case> cases = {{"distinct times", false}, {"one millisecond", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string repo = "/repo/" + c.name;
    const std::string other = "/other/" + c.name;
    // These are older than every record of repo, so a prune that ignored the repository would
    // delete them first.
    for (int i = 0; i < 3; ++i) mustSave(record(other, base::Time::FromUnixMilli(1 + i)));
    std::vector<int64_t> ids;
    // 51 saves are one more than the cap, so only the last of them has a row to prune. With equal
    // times that row is the one with the lowest id.
    for (int i = 0; i <= 50; ++i) {
      auto at = base::Time::FromUnixMilli(c.sameMillisecond ? 5000 : 1000 + i);
      ids.push_back(mustSave(record(repo, at, i)).ID);
    }
    // The newest first; the oldest, saved first, is gone.
    std::vector<int64_t> want(ids.rbegin(), ids.rend() - 1);
    EXPECT_EQ(listIDs(repo), want);
    ExpectCoded(db_->GetRewrite(Ctx(), repo, ids.front()).error(), apperr::codes::NotFound,
                "store.rewrites.get", "rewrite not found");
    EXPECT_EQ(countOf(repo), "50");
    EXPECT_EQ(countOf(other), "3") << "other repositories are untouched";
  }
}

TEST_F(StoreRewritesTest, ListLimit) {
  for (int i = 0; i < 50; ++i) mustSave(record("/repo", base::Time::FromUnixMilli(1000 + i)));
  struct Case {
    int64_t limit;
    size_t want;
  };
  // 50 rows are stored; 0, -1, 51 and 80 fall outside 1 to 50 and give the cap.
  const std::vector<Case> cases = {{0, 50}, {-1, 50}, {80, 50}, {51, 50}, {1, 1}, {7, 7}, {50, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit);
    EXPECT_EQ(listIDs("/repo", c.limit).size(), c.want);
  }
}

TEST_F(StoreRewritesTest, ScopedToTheRepository) {
  const int64_t id = mustSave(record("/a", base::Time::FromUnixMilli(1000))).ID;
  ExpectCoded(db_->GetRewrite(Ctx(), "/b", id).error(), apperr::codes::NotFound,
              "store.rewrites.get", "rewrite not found");
  // A delete under the wrong repository must fail and leave the row, which the listings below
  // confirm.
  ExpectCoded(db_->DeleteRewrite(Ctx(), "/b", id), apperr::codes::NotFound, "store.rewrites.delete",
              "rewrite not found");
  EXPECT_TRUE(listIDs("/b").empty());
  EXPECT_EQ(listIDs("/a"), std::vector<int64_t>{id}) << "still there";

  ASSERT_FALSE(db_->DeleteRewrite(Ctx(), "/a", id));
  ExpectCoded(db_->DeleteRewrite(Ctx(), "/a", id), apperr::codes::NotFound, "store.rewrites.delete",
              "rewrite not found");
  ExpectCoded(db_->GetRewrite(Ctx(), "/a", id).error(), apperr::codes::NotFound,
              "store.rewrites.get", "rewrite not found");
}

TEST_F(StoreRewritesTest, FailedPruneKeepsTheRecord) {
  for (int i = 0; i < 50; ++i) mustSave(record("/repo", base::Time::FromUnixMilli(1000 + i)));
  // The trigger fires for each row about to be deleted, so the 50 rows above are needed for the
  // next save to have one to prune. ABORT undoes just the DELETE statement and leaves the
  // transaction open, so the insert can still commit.
  MustExec(*db_,
           "CREATE TRIGGER keep BEFORE DELETE ON git_rewrites "
           "BEGIN SELECT RAISE(ABORT, 'kept'); END");
  ASSERT_OK_AND_ASSIGN(auto saved,
                       db_->SaveRewrite(Ctx(), record("/repo", base::Time::FromUnixMilli(2000))));
  ExpectCoded(saved.PruneErr, apperr::codes::Database, "store.rewrites.prune");
  EXPECT_GT(saved.Rewrite.ID, 0);
  EXPECT_EQ(countOf("/repo"), "51");
  EXPECT_TRUE(db_->GetRewrite(Ctx(), "/repo", saved.Rewrite.ID).has_value());
}

TEST_F(StoreRewritesTest, ValuesOfAnotherTypeReadEmpty) {
  // SQLite keeps the blob in the TEXT column and the text in the INTEGER column as they are, and
  // the read gives an empty kind and the zero time instead of an error.
  MustExec(*db_,
           "INSERT INTO git_rewrites(id, repo_id, kind, old_base, old_tip, new_base, new_tip, "
           "created_at) VALUES(5, '/repo', X'00', 'ob', 'ot', 'nb', 'nt', 'later')");
  EXPECT_THAT(db_->GetRewrite(Ctx(), "/repo", 5),
              IsOkAndHolds(model::Rewrite{5, "/repo", "", "ob", "ot", "nb", "nt", base::Time()}));
}

}  // namespace
}  // namespace larkspire::store
