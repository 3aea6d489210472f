/*
 * Checks how the project index is saved to and loaded from a real database, with a fresh one for
 * every test. The tests save an index through SaveIndex and compare what LoadIndex gives back; raw
 * SQL stands beside them where the stored form matters or an odd row has to be planted.
 * Repositories and roots must return in their saved order, hidden paths sorted, and a save must
 * replace the old index whole or not at all.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/time.h"
#include "projects/index.h"
#include "store/db.h"
#include "store/test_helpers.h"
#include "testing/matchers.h"

namespace larkspire::projects {

// How test failures show the catalogue's records.
void PrintTo(const Repo& repo, std::ostream* os) {
  *os << fmt::format("{{{} {} {} {} ", repo.Path, repo.Name, repo.Remote, repo.Branch);
  base::PrintTo(repo.Mtime, os);
  *os << "}";
}

// gtest finds these overloads by argument-dependent lookup, so they must stay in the namespace of
// their types; the Repos part below goes through the overload for Repo.
void PrintTo(const Index& index, std::ostream* os) {
  *os << "{Repos " << ::testing::PrintToString(index.Repos) << " Roots "
      << ::testing::PrintToString(index.Roots) << " Hidden "
      << ::testing::PrintToString(index.Hidden) << " ScannedAt ";
  base::PrintTo(index.ScannedAt, os);
  *os << "}";
}

}  // namespace larkspire::projects

namespace larkspire::store {
namespace {

using ::larkspire::testing::IsOk;

using testutil::Ctx;
using testutil::ExpectCoded;
using testutil::MustExec;

class StoreProjectIndexTest : public testutil::DBFixture {
 protected:
  projects::Index mustLoad() {
    auto index = db_->LoadIndex(Ctx());
    EXPECT_THAT(index, IsOk());
    return index.value_or(projects::Index{});
  }

  // Expects the stored index to be saved, its hidden paths sorted.
  void expectLoads(projects::Index saved, std::vector<std::string> sortedHidden) {
    saved.Hidden = std::move(sortedHidden);
    EXPECT_EQ(mustLoad(), saved);
  }

  // Neither Repos, Roots nor Hidden is in path order, so a wrong order shows. Two of the times
  // carry an offset that the stored forms drop, so comparing a loaded index with this one relies
  // on Time equality looking at the instant alone.
  static projects::Index sample() {
    projects::Index index;
    index.Repos = {
        {"/src/zeta", "zeta", "git@example.com:z.git", "main",
         base::Time::FromUnixNano(1'700'000'000'123'456'789)},
        {"/src/alpha", "alpha", "", "", base::Time()},
        {"/src/mid", "mid", "https://example.com/m.git", "dev",
         base::Time::FromUnix(1'600'000'000, 7).In(-5 * 3600)},
    };
    index.Roots = {"/src", "/home/u/code", "/a"};
    index.Hidden = {"/src/zeta", "/src/alpha", "/src/b"};
    index.ScannedAt = base::Time::FromUnix(1'700'000'000, 120'000'000).In(3600);
    return index;
  }
};

TEST_F(StoreProjectIndexTest, RoundTripKeepsOrderAndExactTimes) {
  const projects::Index index = sample();
  ASSERT_FALSE(db_->SaveIndex(Ctx(), index));
  expectLoads(index, {"/src/alpha", "/src/b", "/src/zeta"});

  // Modification times are stored as whole nanoseconds: 1,600,000,000 s and 7 ns become
  // 1600000000000000007, whatever the offset. The zero time is stored as 0.
  EXPECT_EQ(testutil::Scalar(*db_,
                             "SELECT group_concat(mtime, ',') FROM "
                             "(SELECT mtime FROM proj_repos ORDER BY pos)"),
            "1700000000123456789,0,1600000000000000007");
  EXPECT_EQ(testutil::Scalar(*db_, "SELECT value FROM proj_state WHERE key = 'scanned_at'"),
            "2023-11-14T22:13:20.12Z");
  projects::Index got = mustLoad();
  ASSERT_EQ(got.Repos.size(), 3u);
  // A stored 0 must come back as the zero time, which lies in year 1, and not as the Unix epoch.
  EXPECT_TRUE(got.Repos[1].Mtime.IsZero());
}

TEST_F(StoreProjectIndexTest, EmptyIndex) {
  expectLoads(projects::Index{}, {});  // never saved

  ASSERT_FALSE(db_->SaveIndex(Ctx(), sample()));
  ASSERT_FALSE(db_->SaveIndex(Ctx(), projects::Index{}));
  expectLoads(projects::Index{}, {});
  // Saving an empty index still writes the scan time row, here with the zero time's text, and it
  // loads like the missing row at the start.
  EXPECT_EQ(testutil::Scalar(*db_, "SELECT value FROM proj_state WHERE key = 'scanned_at'"),
            "0001-01-01T00:00:00Z");
}

TEST_F(StoreProjectIndexTest, SaveReplacesTheWholeIndex) {
  ASSERT_FALSE(db_->SaveIndex(Ctx(), sample()));
  projects::Index next;
  next.Repos = {{"/src/mid", "middle", "", "main", base::Time()}};
  next.Roots = {"/a"};
  next.Hidden = {"/src/other"};
  next.ScannedAt = base::Time::FromUnix(1'800'000'000, 0);
  ASSERT_FALSE(db_->SaveIndex(Ctx(), next));
  expectLoads(next, {"/src/other"});
}

TEST_F(StoreProjectIndexTest, FailedSaveLeavesThePreviousIndex) {
  const projects::Index previous = sample();
  ASSERT_FALSE(db_->SaveIndex(Ctx(), previous));
  struct Case {
    std::string name;
    projects::Index index;
    int statement;  // position of the failing statement in the save
  };
  projects::Index repeatedRepo;
  repeatedRepo.Repos = {{"/r", "r", "", "", {}}, {"/r", "again", "", "", {}}};
  projects::Index repeatedRoot;
  repeatedRoot.Repos = {{"/r", "r", "", "", {}}};
  repeatedRoot.Roots = {"/a", "/b", "/a"};
  projects::Index repeatedHidden;
  repeatedHidden.Hidden = {"/h", "/h"};
  // The insert of the first row is number 3 and each row takes one statement, repositories before
  // roots. The second /r is therefore 3 + 1 = 4; with one repository at 3, the roots take 4, 5 and
  // 6, and the repeated /a fails at 6.
  const std::vector<Case> cases = {
      {"a repository twice", repeatedRepo, 4},
      {"a root twice", repeatedRoot, 6},
      {"a hidden folder twice", repeatedHidden, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Err err = db_->SaveIndex(Ctx(), c.index);
    ExpectCoded(err, apperr::codes::Database, "store.projects.save");
    EXPECT_NE(err.what().find(fmt::format("sqlite: statement {}: ", c.statement)),
              std::string::npos)
        << err.what();
    // What ran before the failing statement must be undone too, and the next case starts from this
    // same index.
    expectLoads(previous, {"/src/alpha", "/src/b", "/src/zeta"});
  }
}

TEST_F(StoreProjectIndexTest, ScanTimeThatIsNotATimeLoadsAsZero) {
  struct Case {
    std::string stored;
    base::Time want;
  };
  // A time with an offset is accepted and converted: 03:04:05+02:00 is 01:04:05 UTC, or 1704157445
  // s. A space in place of the T is not.
  const std::vector<Case> cases = {
      {"yesterday", base::Time()},
      {"", base::Time()},
      {"2024-01-02 03:04:05", base::Time()},
      {"2024-01-02T03:04:05+02:00", base::Time::FromUnix(1'704'157'445, 0)},
      {"2024-01-02T01:04:05.5Z", base::Time::FromUnix(1'704'157'445, 500'000'000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored " + c.stored);
    MustExec(*db_, "INSERT OR REPLACE INTO proj_state(key, value) VALUES('scanned_at', ?)",
             {c.stored});
    EXPECT_EQ(mustLoad().ScannedAt, c.want);
  }
}

TEST_F(StoreProjectIndexTest, ValuesOfAnotherTypeLoadEmpty) {
  // SQLite keeps what a column's affinity can't convert: X'01' stays a blob, 'soon' stays text and
  // 1.5 stays a real. They load as an empty name, the zero time and 1 ns; the negative -5 gives
  // the zero time as well.
  MustExec(*db_,
           "INSERT INTO proj_repos(path, name, remote, branch, mtime, pos) VALUES "
           "('/a', X'01', 'r', 'b', 'soon', 0), ('/b', 'b', '', '', -5, 1), "
           "('/c', 'c', '', '', 1.5, 2)");
  EXPECT_EQ(mustLoad().Repos, (std::vector<projects::Repo>{
                                  {"/a", "", "r", "b", base::Time()},
                                  {"/b", "b", "", "", base::Time()},
                                  {"/c", "c", "", "", base::Time::FromUnixNano(1)},
                              }));
}

TEST_F(StoreProjectIndexTest, LoadFailuresNameTheirStep) {
  struct Case {
    std::string table;
    std::string op;
  };
  const std::vector<Case> cases = {
      {"proj_state", "store.projects.state"},
      {"proj_hidden", "store.projects.column"},
      {"proj_roots", "store.projects.column"},
      {"proj_repos", "store.projects.repos"},
  };
  // Each table gone in turn, the later steps' first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // The drops add up, so a later case has several tables missing and the load reports the first
    // one it reads: repositories, then the two path columns, then the state. Roots and hidden
    // paths share an op, so their order isn't told apart.
    MustExec(*db_, "DROP TABLE " + c.table);
    ExpectCoded(db_->LoadIndex(Ctx()).error(), apperr::codes::Database, c.op);
  }
}

}  // namespace
}  // namespace larkspire::store
