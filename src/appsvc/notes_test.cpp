/*
 * Exercises the notes service on a real database file, opened afresh in a temporary directory for
 * each test. The fixture shares one store between itself and the service, so seed can insert many
 * rows directly, with known ids and times, while the tests go through the service. Results are
 * checked in the returned or stored notes, in the error codes, in the captured log and in the
 * exported file on disk.
 */
#include "appsvc/notes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "apperr/error.h"
#include "store/db.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::appsvc {
namespace {

using ::larkspire::testing::IsOk;

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_OK_AND_ASSIGN(auto db, store::DB::Open(ctx_, dir_.Join("app.db")));
    db_ = db;
    notes_ = std::make_unique<Notes>(db_, log_.logger);
  }

  // count notes in one statement, updated one millisecond apart in id order.
  void seed(int64_t count) {
    // The bound value ends the recursion: 3 gives "note 1" to "note 3" with times 1 to 3. The
    // first row comes before the test on i, so a count below 1 still inserts one note.
    const store::Value args[] = {count};
    auto res = db_->Execute(ctx_,
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                            "WHERE i < ?) INSERT INTO notes (title, body, created_at, updated_at) "
                            "SELECT 'note ' || i, 'body', i, i FROM n",
                            args);
    ASSERT_THAT(res, IsOk());
  }

  std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& r : log_.handler->Records()) out.push_back(r.Message);
    return out;
  }

  base::Context ctx_ = base::Context::Background();
  // Declared before db_ and notes_, which both hold the store: members are destroyed in reverse,
  // so these two let go of the database before the directory goes.
  testing::TempDir dir_;
  testing::RecordingLogger log_;
  std::shared_ptr<store::DB> db_;
  std::unique_ptr<Notes> notes_;
};

TEST_F(NotesTest, ValidationAtAndPastEachLimit) {
  const std::string title200(kMaxNoteTitle, 't');
  const std::string body1M(kMaxNoteBody, 'b');
  struct Case {
    std::string name, title, body;
    std::string wantErr;  // empty: accepted
    std::string wantTitle, wantBody;
  };
  // Each limit is met from both sides: 200 title bytes pass and 201 fail. The "after trim" and
  // "after cut" rows are too long as given, 203 and 1,000,002 bytes, and pass only because the
  // size is taken after trimming.
  const Case cases[] = {
      {"empty title", "", "x", "title is required", "", ""},
      {"blank title", " \t\n ", "x", "title is required", "", ""},
      {"title at limit", title200, "", "", title200, ""},
      {"title at limit after trim", "  " + title200 + "\n", "", "", title200, ""},
      {"title past limit", title200 + "t", "", "title is too long", "", ""},
      {"body at limit", "t", body1M, "", "t", body1M},
      {"body at limit after cut", "t", body1M + "\n\n", "", "t", body1M},
      {"body past limit", "t", body1M + "b", "body is too long", "", ""},
      {"trailing newlines cut", "t", "a\n\n\n", "", "t", "a"},
      {"carriage return kept", "t", "a\r\n", "", "t", "a\r"},
      {"other space kept", "t", " a \t\n", "", "t", " a \t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto created = notes_->Create(ctx_, c.title, c.body);
    if (!c.wantErr.empty()) {
      ASSERT_FALSE(created);
      auto e = apperr::AsError(created.error());
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->Code, apperr::codes::Validation);
      EXPECT_EQ(e->Op, "notes.validate");
      EXPECT_EQ(e->Msg, c.wantErr);
      continue;
    }
    ASSERT_THAT(created, IsOk());
    // Reads the note back by id, so the comparison covers what was stored and not just what Create
    // returned.
    ASSERT_OK_AND_ASSIGN(auto stored, notes_->Get(ctx_, created->ID));
    EXPECT_EQ(stored.Title, c.wantTitle);
    EXPECT_EQ(stored.Body, c.wantBody);
  }
}

TEST_F(NotesTest, UpdateValidatesBeforeTheStoreAndMissingNotesAreNotFound) {
  ASSERT_OK_AND_ASSIGN(auto note, notes_->Create(ctx_, "first", "one"));

  ASSERT_OK_AND_ASSIGN(auto updated, notes_->Update(ctx_, note.ID, " second ", "two\n"));
  EXPECT_EQ(updated.Title, "second");
  EXPECT_EQ(updated.Body, "two");

  // Note 999 does not exist, yet the blank title is what gets reported, which shows that the text
  // is checked before the store is asked. With a valid title the same id gives "not_found".
  EXPECT_TRUE(apperr::Is(notes_->Update(ctx_, 999, "  ", "").error(), apperr::codes::Validation));
  EXPECT_TRUE(apperr::Is(notes_->Update(ctx_, 999, "t", "").error(), apperr::codes::NotFound));
  // Drops what Create and Update have logged so far, so that the checks below see only the
  // messages of Delete.
  log_.handler->TakeLines();
  EXPECT_TRUE(apperr::Is(notes_->Delete(ctx_, 999), apperr::codes::NotFound));
  EXPECT_TRUE(messages().empty());

  ASSERT_EQ(notes_->Delete(ctx_, note.ID), nullptr);
  EXPECT_EQ(messages(), std::vector<std::string>{"note deleted"});
  EXPECT_EQ(*notes_->Count(ctx_), 0);
}

TEST_F(NotesTest, ListMatchesWildcardCharactersLiterally) {
  ASSERT_TRUE(notes_->Create(ctx_, "100% done", ""));
  ASSERT_TRUE(notes_->Create(ctx_, "a_b", ""));
  ASSERT_TRUE(notes_->Create(ctx_, "axb 100 done", ""));
  // In an SQL LIKE pattern "%" and "_" are wildcards and, left unescaped, either would match all
  // three notes. The blanks around the underscore also show that the query is trimmed, since no
  // title holds " _ ".
  auto percent = notes_->List(ctx_, "%");
  auto underscore = notes_->List(ctx_, " _ ");
  ASSERT_TRUE(percent && underscore);
  ASSERT_EQ(percent->size(), 1u);
  EXPECT_EQ(percent->front().Title, "100% done");
  ASSERT_EQ(underscore->size(), 1u);
  EXPECT_EQ(underscore->front().Title, "a_b");
}

TEST_F(NotesTest, ExportReplacesTheFileWithTheMostRecentlyUpdatedNotesUpToTheBound) {
  // 500 more than the largest page of the database, so the export has to leave some notes out.
  seed(2500);
  const std::string dest = dir_.Join("notes.json");
  { std::ofstream(dest) << "old"; }

  ASSERT_EQ(notes_->ExportJSON(ctx_, dest), nullptr);

  const std::string text = readFile(dest);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // These 17 characters fix the two-space indent and "version" as the first key.
  EXPECT_EQ(text.substr(0, 17), "{\n  \"version\": 1,");
  // ordered_json keeps the keys in file order; plain json would sort them and hide their real
  // sequence.
  auto doc = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "exportedAt", "notes"}));
  EXPECT_TRUE(base::Time::ParseRFC3339(doc["exportedAt"].get<std::string>()));
  const auto& list = doc["notes"];
  ASSERT_EQ(list.size(), 2000u);
  EXPECT_EQ(list.front()["id"], 2500);
  // Newest first, 2000 notes run from id 2500 down to 501, so the 500 oldest are the ones missing.
  EXPECT_EQ(list.back()["id"], 501);
  EXPECT_EQ(list.front()["title"], "note 2500");

  struct stat st {};
  ASSERT_EQ(::stat(dest.c_str(), &st), 0);
  // The mask removes the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto records = log_.handler->Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().Message, "notes exported");
  EXPECT_EQ(testing::AttrOf<int64_t>(records.back(), "count"), 2000);
  EXPECT_EQ(testing::AttrOf<std::string>(records.back(), "path"), dest);
}

TEST_F(NotesTest, ExportBelowTheBoundWritesEveryNote) {
  // Above the 500 that List returns and below the page of 2000, so the export must not be using
  // the limit of List.
  seed(1500);
  const std::string dest = dir_.Join("notes.json");
  ASSERT_EQ(notes_->ExportJSON(ctx_, dest), nullptr);
  EXPECT_EQ(nlohmann::json::parse(readFile(dest))["notes"].size(), 1500u);
}

TEST_F(NotesTest, FailedExportKeepsTheDestinationAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(notes_->Create(ctx_, "t", "b"));
  const std::string out = dir_.Join("out");
  const std::string dest = out + "/notes.json";
  // The destination is itself a directory, and not an empty one, so the temporary file can be
  // written but the final rename onto it fails.
  fs::create_directories(dest);
  { std::ofstream(dest + "/keep") << "kept"; }

  base::Err err = notes_->ExportJSON(ctx_, dest);
  auto e = apperr::AsError(err);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Code, apperr::codes::IO);
  EXPECT_EQ(e->Op, "notes.export.rename");
  EXPECT_EQ(readFile(dest + "/keep"), "kept");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out)) left.push_back(entry.path().filename());
  // A temporary file left beside the destination would show up as a second name here.
  EXPECT_EQ(left, std::vector<std::string>{"notes.json"});

  auto blank = apperr::AsError(notes_->ExportJSON(ctx_, " \t"));
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->Code, apperr::codes::Validation);
  EXPECT_EQ(blank->Msg, "missing destination path");
  EXPECT_TRUE(
      apperr::Is(notes_->ExportJSON(ctx_, dir_.Join("missing/notes.json")), apperr::codes::IO));
}

}  // namespace
}  // namespace larkspire::appsvc
