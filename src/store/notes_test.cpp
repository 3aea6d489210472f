/*
 * Runs the note calls against a real database through small helpers that report a failed call and
 * return a stand-by value. Where a test depends on times or on odd contents, it sets them with
 * plain SQL, since CreateNote and UpdateNote stamp the current time themselves. The search and
 * paging tests are tables of cases run over one fixed set of notes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/time.h"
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

class StoreNotesTest : public testutil::DBFixture {
 protected:
  // A failed create is recorded and gives a blank note, so the test goes on with ID 0 instead of
  // stopping here.
  model::Note mustCreate(const std::string& title, const std::string& body = "") {
    auto note = db_->CreateNote(Ctx(), title, body);
    EXPECT_THAT(note, IsOk());
    return note.value_or(model::Note{});
  }

  // Returns titles in the order ListNotes gives them. The default limit of 0 selects that method's
  // own default of 500.
  std::vector<std::string> titles(const std::string& query, int64_t limit = 0, int64_t offset = 0) {
    auto notes = db_->ListNotes(Ctx(), query, limit, offset);
    EXPECT_THAT(notes, IsOk());
    std::vector<std::string> out;
    for (const auto& note : notes.value_or(std::vector<model::Note>{})) out.push_back(note.Title);
    return out;
  }

  int64_t count() {
    auto n = db_->NoteCount(Ctx());
    EXPECT_THAT(n, IsOk());
    // No real count is -1, so a failed call cannot pass for an empty table.
    return n.value_or(-1);
  }
};

TEST_F(StoreNotesTest, CreateGetUpdateDelete) {
  // The times before and after bracket the creation, so its stamp can be checked without a fixed
  // clock.
  const int64_t before = base::Time::Now().UnixMilli();
  model::Note created = mustCreate("Groceries", "milk\neggs");
  const int64_t after = base::Time::Now().UnixMilli();
  EXPECT_GT(created.ID, 0);
  // CreatedAt is expected in both time fields, which checks that a new note's two times are equal.
  // The ID and time come from the result itself, as they cannot be known beforehand.
  EXPECT_EQ(created, (model::Note{created.ID, "Groceries", "milk\neggs", created.CreatedAt,
                                  created.CreatedAt}));
  EXPECT_EQ(created.CreatedAt.OffsetSeconds(), 0) << "read back in UTC";
  EXPECT_GE(created.CreatedAt.UnixMilli(), before);
  EXPECT_LE(created.CreatedAt.UnixMilli(), after);

  auto got = db_->GetNote(Ctx(), created.ID);
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(*got, created);

  // Age the note so that the update's new time shows.
  MustExec(*db_, "UPDATE notes SET created_at = 1000, updated_at = 1000");
  ASSERT_OK_AND_ASSIGN(auto updated, db_->UpdateNote(Ctx(), created.ID, "Shopping", ""));
  EXPECT_EQ(updated, (model::Note{created.ID, "Shopping", "", base::Time::FromUnixMilli(1000),
                                  updated.UpdatedAt}))
      << "the creation time never changes";
  // The stamp had been set back to 1000, so reaching "before" shows that the update wrote a new
  // one.
  EXPECT_GE(updated.UpdatedAt.UnixMilli(), before);
  got = db_->GetNote(Ctx(), created.ID);
  EXPECT_THAT(got, IsOkAndHolds(updated));
  EXPECT_EQ(count(), 1);

  ASSERT_FALSE(db_->DeleteNote(Ctx(), created.ID));
  EXPECT_EQ(count(), 0);
}

TEST_F(StoreNotesTest, MissingNotes) {
  model::Note kept = mustCreate("kept", "body");
  // "kept" is the only note, so the next id belongs to no row.
  const int64_t missing = kept.ID + 1;
  ExpectCoded(db_->GetNote(Ctx(), missing).error(), apperr::codes::NotFound, "store.notes.get",
              "note not found");
  ExpectCoded(db_->UpdateNote(Ctx(), missing, "t", "b").error(), apperr::codes::NotFound,
              "store.notes.update", "note not found");
  ExpectCoded(db_->DeleteNote(Ctx(), missing), apperr::codes::NotFound, "store.notes.delete",
              "note not found");
  // The same errors must come for an id that once existed as for one that never did.
  ASSERT_FALSE(db_->DeleteNote(Ctx(), kept.ID));
  ExpectCoded(db_->DeleteNote(Ctx(), kept.ID), apperr::codes::NotFound, "store.notes.delete",
              "note not found");
  ExpectCoded(db_->UpdateNote(Ctx(), kept.ID, "t", "b").error(), apperr::codes::NotFound,
              "store.notes.update", "note not found");
  EXPECT_EQ(count(), 0) << "a failed update creates nothing";
}

TEST_F(StoreNotesTest, SearchMatchesLiteralText) {
  struct Seed {
    std::string title, body;
  };
  // "x1y" is there to be matched wrongly: it would answer the query "x_y" if the underscore were
  // still a wildcard. The backslash in "C:\temp" tests the escape character itself.
  for (const auto& seed : std::vector<Seed>{{"100% done", ""},
                                            {"50_50 split", ""},
                                            {"plain", "no wildcards here"},
                                            {"path", "C:\\temp"},
                                            {"shout", "HELLO World"},
                                            {"x1y", "5 percent"}}) {
    mustCreate(seed.title, seed.body);
  }
  struct Case {
    std::string query;
    std::vector<std::string> want;  // sorted
  };
  // Unescaped, "%" and "_" would each match all six notes. The query "\\t" is a backslash and a
  // "t", not a tab, while the real tab and newline around "plain" are trimmed away.
  const std::vector<Case> cases = {
      {"%", {"100% done"}},
      {"_", {"50_50 split"}},
      {"0_5", {"50_50 split"}},
      {"x_y", {}},  // "_" is no single-character wildcard
      {"0% d", {"100% done"}},
      {"\\", {"path"}},
      {"\\t", {"path"}},
      {"hello", {"shout"}},  // ASCII letters match in any case
      {"wildcards", {"plain"}},
      {" \t plain \n", {"plain"}},
      {"'; DROP TABLE notes; --", {}},
      {"   ", {"100% done", "50_50 split", "path", "plain", "shout", "x1y"}},
      {"", {"100% done", "50_50 split", "path", "plain", "shout", "x1y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("query " + c.query);
    auto got = titles(c.query);
    // Sorted because notes created within the same millisecond are listed by id, so the listed
    // order depends on timing.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
  }
  // All six notes remain, so the query that looks like SQL was only searched for.
  EXPECT_EQ(count(), 6);
}

TEST_F(StoreNotesTest, NewestChangeFirstThenHigherID) {
  std::vector<int64_t> ids;
  for (const char* title : {"a", "b", "c", "d"}) ids.push_back(mustCreate(title).ID);
  // The times are a 2000, b 3000, c 2000 and d 1000. b leads, c precedes a on the tie by its
  // higher id, and d comes last despite having the highest id, so neither key alone gives this
  // order.
  MustExec(*db_, "UPDATE notes SET updated_at = ? WHERE id = ?", {2000, ids[0]});
  MustExec(*db_, "UPDATE notes SET updated_at = ? WHERE id = ?", {3000, ids[1]});
  MustExec(*db_, "UPDATE notes SET updated_at = ? WHERE id = ?", {2000, ids[2]});
  MustExec(*db_, "UPDATE notes SET updated_at = ? WHERE id = ?", {1000, ids[3]});
  EXPECT_EQ(titles(""), (std::vector<std::string>{"b", "c", "a", "d"}));
}

TEST_F(StoreNotesTest, LimitAndOffsetAreClamped) {
  // Notes "n1" to "n2100"; the newest change is "n2100".
  MustExec(
      *db_,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2100) "
      "INSERT INTO notes(title, body, created_at, updated_at) SELECT 'n' || i, '', i, i FROM n");
  struct Case {
    int64_t limit, offset;
    size_t wantCount;
    std::string wantFirst;
  };
  // Limits of 0 and -1 become 500, 5000 becomes 2000, and offset -3 becomes 0. Skipping 2095 of
  // the 2100 notes leaves n5 down to n1, and skipping 2100 leaves none, which is a success and not
  // an error.
  const std::vector<Case> cases = {
      {0, 0, 500, "n2100"},     {-1, 0, 500, "n2100"}, {5000, 0, 2000, "n2100"},
      {2000, 0, 2000, "n2100"}, {1, 0, 1, "n2100"},    {10, -3, 10, "n2100"},
      {10, 1, 10, "n2099"},     {10, 2095, 5, "n5"},   {10, 2100, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << " offset " << c.offset);
    auto got = titles("", c.limit, c.offset);
    EXPECT_EQ(got.size(), c.wantCount);
    // An empty page has no front element, so it is compared as "".
    EXPECT_EQ(got.empty() ? "" : got.front(), c.wantFirst);
  }
}

TEST_F(StoreNotesTest, ClearNotesCountsAndNeverReusesIDs) {
  auto cleared = db_->ClearNotes(Ctx());
  ASSERT_THAT(cleared, IsOk());
  // Clearing a table with no notes succeeds with a count of 0.
  EXPECT_EQ(*cleared, 0);

  int64_t last = 0;
  for (const char* title : {"a", "b", "c"}) last = mustCreate(title).ID;
  cleared = db_->ClearNotes(Ctx());
  EXPECT_THAT(cleared, IsOkAndHolds(3));
  EXPECT_EQ(count(), 0);
  // SQLite may start again at id 1 in an emptied table unless its key is declared AUTOINCREMENT.
  // An id kept from before the clearing must not come to mean a new note.
  EXPECT_GT(mustCreate("d").ID, last);
}

TEST_F(StoreNotesTest, ValuesOfAnotherTypeReadEmpty) {
  // A file changed by hand may hold anything SQLite accepts.
  MustExec(*db_,
           "INSERT INTO notes(id, title, body, created_at, updated_at) "
           "VALUES(7, X'00ff', 'body', 'soon', -5)");
  // The blob title reads as "", and both the text "soon" and the negative -5 read as the zero
  // time. The body is still returned and the call succeeds, so one bad column does not make the
  // note unreadable.
  EXPECT_THAT(db_->GetNote(Ctx(), 7),
              IsOkAndHolds(model::Note{7, "", "body", base::Time(), base::Time()}));
}

}  // namespace
}  // namespace larkspire::store
