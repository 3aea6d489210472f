// JSON forms of every record that is written as JSON.

#include "model/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "model/admin.h"
#include "model/branch_review.h"
#include "model/diagnostics.h"
#include "model/notes.h"
#include "model/repo.h"
#include "model/rewrite.h"
#include "model/snapshot.h"

namespace larkspire::model {
namespace {

base::Time at(int64_t ms) {
  return base::Time::FromUnixMilli(ms);
}

// A record, its exact JSON text, and a decode-then-encode of that text that
// expects the decoded record to be the record again (or, where the text
// cannot hold it exactly, decoded).
struct Case {
  std::string name;
  // What ToJSON gave for the record when the case was built.
  std::string encoded;
  std::string expected;
  // Hides the record type, so cases of different records and lists fit one vector; the decode
  // error comes back through the reference.
  std::function<std::string(const std::string&, base::Err&)> reencode;
};

// Encodes the value at once and keeps the decode for later, in a closure that owns a copy of the
// expected record. Pass decoded only when the text loses something: the path byte ff is written as
// U+FFFD, so that case expects U+FFFD back.
template <class T>
Case makeCase(std::string name, const T& value, std::string expected,
              std::optional<T> decoded = std::nullopt) {
  return Case{std::move(name), ToJSON(value), std::move(expected),
              [want = decoded.value_or(value)](const std::string& text, base::Err& err) {
                T back;
                err = FromJSON(text, back);
                // Compares the records too, since equal text alone would miss a field that neither
                // direction handles.
                EXPECT_EQ(back, want);
                return ToJSON(back);
              }};
}

RecentRepo recent(std::string path, std::string branch) {
  RecentRepo r;
  r.Path = std::move(path);
  r.Name = "proj";
  r.Branch = std::move(branch);
  // The 123 ms past the second must show up as .123Z.
  r.OpenedAt = at(1700000000123);
  return r;
}

std::vector<Case> cases() {
  BatchJournal journal;
  journal.ID = "1700000000000000001";
  journal.RepoID = "/r";
  journal.Paths = {"a.txt", "b.txt"};
  // Listed b first, yet the text must have a.txt first, because std::map iterates in key order.
  journal.Status = {{"b.txt", "pending"}, {"a.txt", "succeeded"}};
  journal.CreatedAt = at(1700000000000);
  // The second argument is nanoseconds: 5000 of them print as .000005Z, finer than the
  // milliseconds at() can give.
  journal.UpdatedAt = base::Time::FromUnix(1700000001, 5000);

  // CreatedAt, OldBase and NewBase stay unset; the expected text still carries their keys, with
  // the zero time and empty strings.
  Rewrite rewrite;
  rewrite.ID = 7;
  rewrite.RepoID = "/r";
  rewrite.Kind = "amend";
  rewrite.OldTip = "aaa";
  rewrite.NewTip = "bbb";

  LFSLock lock;
  lock.ID = "12";
  lock.Path = "big.psd";
  lock.Owner = "ada";
  // Unix time 0 is 1970-01-01, a real time that must not be mixed up with the unset one of year 1.
  lock.LockedAt = at(0);
  lock.Mine = true;

  Note note;
  note.ID = 3;
  note.Title = "todo";
  note.Body = "line1\nline2 \"quoted\"";
  // The same instant shifted by 3600 seconds prints 23:13:20+01:00 instead of 22:13:20Z, and the
  // offset has to survive the decode.
  note.CreatedAt = at(1700000000000).In(3600);
  // 500 ms prints as .5, without trailing zeros.
  note.UpdatedAt = at(1700000000500);

  LogFile log;
  log.Name = "larkspire-20261214-101500.123.log";
  log.Size = 2048;
  log.ModTime = at(1700000000000);

  Backup backup;
  backup.Path = "/data/backups/app-20261214-101500.db";
  backup.Size = 4096;

  // The unset numbers are expected as 0, while unset build facts have no key in the text at all.
  SystemInfo info;
  info.AppVersion = "0.1.0";
  info.OS = "linux";
  info.Arch = "amd64";
  info.Locale = "en";
  info.Region = "US";
  info.Paths = {{"logs", "/l"}, {"data", "/d"}};
  // A record nested in a record, so its own JSON form has to appear unchanged inside the outer
  // one.
  info.LogFiles = {log};

  // The keys of this record are the capitalised field names, unlike the other records' lower-case
  // first letters.
  BranchReviewReceipt receipt;
  receipt.Base = "main";
  receipt.BaseOID = "b0";
  receipt.Head = "topic";
  receipt.HeadOID = "h0";
  receipt.Digest = "sha256:ab";
  receipt.Agent = "agent";
  receipt.Model = "m1";
  receipt.Files = 2;
  receipt.Bytes = 300;
  receipt.CreatedAt = at(1700000000000);

  // The text of an unset time, spliced into the expected strings below.
  const std::string zero = R"("0001-01-01T00:00:00Z")";
  return {
      makeCase(
          "recent repo", recent("/home/u/proj", "main"),
          R"({"path":"/home/u/proj","name":"proj","branch":"main","openedAt":"2023-11-14T22:13:20.123Z"})"),
      makeCase("recent repo without branch, invalid UTF-8 in the path", recent("/p/\xff", ""),
               "{\"path\":\"/p/"
               "\xef\xbf\xbd\",\"name\":\"proj\",\"openedAt\":\"2023-11-14T22:13:20.123Z\"}",
               std::optional(recent("/p/\xef\xbf\xbd", ""))),
      makeCase(
          "recent list", std::vector<RecentRepo>{recent("/a", ""), recent("/b", "x")},
          R"([{"path":"/a","name":"proj","openedAt":"2023-11-14T22:13:20.123Z"},)"
          R"({"path":"/b","name":"proj","branch":"x","openedAt":"2023-11-14T22:13:20.123Z"}])"),
      makeCase("empty recent list", std::vector<RecentRepo>{}, "[]"),
      makeCase("batch journal", journal,
               R"({"id":"1700000000000000001","repoId":"/r","paths":["a.txt","b.txt"],)"
               R"("status":{"a.txt":"succeeded","b.txt":"pending"},)"
               R"("createdAt":"2023-11-14T22:13:20Z","updatedAt":"2023-11-14T22:13:21.000005Z"})"),
      makeCase("empty batch journal", BatchJournal{},
               R"({"id":"","repoId":"","paths":[],"status":{},"createdAt":)" + zero +
                   R"(,"updatedAt":)" + zero + "}"),
      makeCase("rewrite with zero time", rewrite,
               R"({"id":7,"repoId":"/r","kind":"amend","oldBase":"","oldTip":"aaa","newBase":"",)"
               R"("newTip":"bbb","createdAt":)" +
                   zero + "}"),
      makeCase(
          "lfs lock", lock,
          R"({"id":"12","path":"big.psd","owner":"ada","lockedAt":"1970-01-01T00:00:00Z","mine":true})"),
      makeCase("note with an offset", note,
               R"({"id":3,"title":"todo","body":"line1\nline2 \"quoted\"",)"
               R"("createdAt":"2023-11-14T23:13:20+01:00","updatedAt":"2023-11-14T22:13:20.5Z"})"),
      makeCase(
          "log file", log,
          R"({"name":"larkspire-20261214-101500.123.log","size":2048,"modTime":"2023-11-14T22:13:20Z"})"),
      makeCase(
          "backup", backup,
          R"({"path":"/data/backups/app-20261214-101500.db","size":4096,"modTime":)" + zero + "}"),
      makeCase(
          "system info without build facts", info,
          R"({"appVersion":"0.1.0","os":"linux","arch":"amd64","locale":"en","region":"US",)"
          R"("configVersion":0,"schemaVersion":0,"databaseSize":0,"paths":{"data":"/d","logs":"/l"},)"
          R"("logFiles":[{"name":"larkspire-20261214-101500.123.log","size":2048,)"
          R"("modTime":"2023-11-14T22:13:20Z"}],"exportedAt":)" +
              zero + "}"),
      makeCase(
          "branch review receipt under field names", receipt,
          R"({"Base":"main","BaseOID":"b0","Head":"topic","HeadOID":"h0","Digest":"sha256:ab",)"
          R"("Agent":"agent","Model":"m1","Files":2,"Bytes":300,"CreatedAt":"2023-11-14T22:13:20Z"})"),
  };
}

TEST(ModelJSONTest, RecordsRoundTripUnderTheirKeys) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encoded, c.expected);
    base::Err err;
    // The call fills err, so it has to come before the check on err.
    EXPECT_EQ(c.reencode(c.expected, err), c.expected);
    EXPECT_FALSE(err) << err.what();
  }
}

TEST(ModelJSONTest, DecodingIsStrictAboutTypesAndLenientAboutTheRest) {
  // Each text fails for a different reason: a number for a string, unreadable time text, a number
  // for a time, a list for a record, and text that ends early.
  struct Bad {
    std::string text, error;
  } bad[] = {
      {R"({"path":5})", "key \"path\": expected string"},
      {R"({"openedAt":"yesterday"})", "key \"openedAt\": expected RFC 3339 time"},
      {R"({"openedAt":12})", "key \"openedAt\": expected time text"},
      {R"([1])", "expected object"},
      {R"({"path":)", "parse error"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    RecentRepo r;
    base::Err err = FromJSON(b.text, r);
    ASSERT_TRUE(err);
    // Only a part of the message is compared, so the wording around it may vary.
    EXPECT_NE(err.what().find(b.error), std::string::npos) << err.what();
  }

  Note note;
  ASSERT_FALSE(FromJSON(R"({"id":4,"title":null,"extra":{"x":1}})", note));
  EXPECT_EQ(note.ID, 4);
  EXPECT_EQ(note.Title, "");  // null keeps the default; unknown keys are ignored
  EXPECT_TRUE(note.CreatedAt.IsZero());
  // A fraction is no integer, and 18446744073709551615 is above the int64_t maximum of
  // 9223372036854775807, so neither may be rounded or wrapped into an ID.
  EXPECT_TRUE(FromJSON(R"({"id":1.5})", note));
  EXPECT_TRUE(FromJSON(R"({"id":18446744073709551615})", note));

  // A null list element or map value stays empty, like any null.
  BatchJournal journal;
  ASSERT_FALSE(FromJSON(R"({"paths":["a",null],"status":{"a":null}})", journal));
  EXPECT_EQ(journal.Paths, (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(journal.Status, (std::map<std::string, std::string>{{"a", ""}}));

  // A failure inside a nested record names its path.
  SystemInfo info;
  // The empty first element decodes without error, so the index 1 in the message shows that
  // elements count from 0.
  base::Err nested = FromJSON(R"({"logFiles":[{},{"size":"big"}]})", info);
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested.what(), R"(key "logFiles[1].size": expected integer, got string)");

  std::vector<RecentRepo> list{recent("/keep", "")};
  // An object where a list is wanted must fail without touching the one existing entry.
  EXPECT_TRUE(FromJSON(R"({"path":"/x"})", list));
  EXPECT_EQ(list.size(), 1u);  // a failed decode leaves the target alone
}

}  // namespace
}  // namespace larkspire::model
