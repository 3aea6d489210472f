/*
 * Runs the snapshot store against real files in temporary folders and checks what it writes,
 * lists, exports and removes. The plain helpers (metadata coding, sizes, cleaning choice, tree
 * copy, path state) are called directly, while the store is reached through a service without a
 * database, whose snapshots land in a private folder below a scratch directory. Many tests skip
 * the save calls and plant records and payloads by hand, so that ids, ages, sizes and broken
 * content can be chosen freely. Results are judged by what is left on disk as well as by error
 * codes, since a failed or refused call must also leave other files as they were.
 */
#include "service/recovery/snapshot_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "service/git.h"
#include "service/service_fixture.h"
#include "store/db.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"

namespace larkspire::service {
namespace {

using testing::EntryExists;
using testing::ModeOf;

using ::larkspire::testing::IsOkAndHolds;

using ::larkspire::testing::IsOk;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Held in 64 bits like the snapshot sizes, so products such as 300 * kMiB need no cast; 512 * kMiB
// equals kSnapshotByteBudget.
constexpr int64_t kMiB = 1024 * 1024;
// sha256("abc")
constexpr const char* kAbcState =
    "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Writes a test file with exactly mode, making its folders.
void put(const std::string& path, std::string_view content, mode_t mode = 0644) {
  // A failing ASSERT leaves only this helper, not the test that called it, so the caller goes on
  // and fails later on the missing file.
  ASSERT_FALSE(base::MkdirAll(base::DirName(path), 0700));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  // The mode given to open is cut by the umask and ignored for a file that already exists, so only
  // fchmod gives exactly the mode the tests compare against.
  EXPECT_EQ(::fchmod(fd, mode), 0);
  EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  ::close(fd);
}

std::string read(const std::string& path) {
  auto r = base::ReadFile(path);
  // ASSERT cannot be used in a function that returns a value, so a failed read is reported here
  // and the caller goes on with an empty string.
  EXPECT_TRUE(r) << path;
  return r ? *r : std::string();
}

// A file of size bytes that takes no room on disk.
void sparse(const std::string& path, int64_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Growing the empty file sets its length without writing data. Payload sizes are taken from that
  // length, so a 300 MiB payload counts in full against the byte budget.
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// Builds a record with Action, Expected, Overwrite and Files left at their defaults; tests that
// need them set them afterwards. The id is not derived from created, unlike in a real save, so
// order and age can be tested apart from the name.
snapshotMeta record(std::string id, std::string repo, std::string kind, base::Time created,
                    std::string data = {}) {
  snapshotMeta meta;
  meta.ID = std::move(id);
  meta.RepoID = std::move(repo);
  meta.Path = "file.txt";
  meta.Kind = std::move(kind);
  meta.Data = std::move(data);
  meta.CreatedAt = created;
  return meta;
}

// A service without database: snapshots go to a private folder of its own.
class ServiceSnapshotStoreTest : public ::testing::Test {
 protected:
  ServiceSnapshotStoreTest()
      : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()),
        svc_(NewTestService(nullptr, nullptr, log_.logger)),
        git_(svc_.git) {}

  const std::string& dir() const { return svc_.snapshots().snapshotDir(); }
  std::string inDir(std::string_view name) const { return dir() + "/" + std::string(name); }

  // Writes a record (and makes the folder).
  void store(const snapshotMeta& meta) {
    // Records are planted without a save, so the folder may not exist yet when the first one is
    // written.
    ASSERT_FALSE(base::MkdirAll(dir(), 0700));
    auto err = svc_.snapshots().writeSnapshotMeta(meta);
    ASSERT_FALSE(err) << err.what();
  }

  // A "file" snapshot whose payload holds content.
  void storeFile(const std::string& id, const std::string& repo, std::string_view content,
                 base::Time created = base::Time::Now()) {
    // Data is the absolute path of the payload, as a save stores it; a bare file name would be
    // refused as relative when the payload is read back.
    store(record(id, repo, model::snapshot_kind::File, created, inDir(id + ".file")));
    put(inDir(id + ".file"), content, 0600);
  }

  std::vector<std::string> listedIDs(const std::string& repo) {
    // A failed listing is reported here and then looks like an empty one, so a test that expects
    // no ids still fails on an error.
    auto list = git_->Snapshots(repo);
    EXPECT_THAT(list, IsOk());
    std::vector<std::string> ids;
    if (list) {
      for (const auto& s : *list) ids.push_back(s.ID);
    }
    return ids;
  }

  // Members are built in this order and the order matters: the scratch folder must exist before
  // the variable points to it, and the variable must be set before the service is built and
  // settles its snapshot folder.
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::RecordingLogger log_;
  TestService svc_;
  std::shared_ptr<Git> git_;
  const std::string repo_ = "/work/repo";
};

// ---- metadata ----

TEST(ServiceSnapshotMetaTest, EncodesKeysInOrderAndLeavesOutEmptyOptionals) {
  // The two hour offset shows that the encoder converts to UTC: local time would read
  // 2023-11-15T00:13:20, the stored text must read 22:13:20 on the 14th. The 120,000,000 ns come
  // out as ".12", with trailing zeros dropped.
  const base::Time created = base::Time::FromUnix(1'700'000'000, 120'000'000).In(2 * 3600);
  struct Case {
    std::string name;
    snapshotMeta meta;
    std::string json;
  } cases[] = {
      {"every field",
       {"1700000000120000000", "/r", "a.txt", "file", "discard", "/t/1.file", "absent", true, 1,
        created},
       R"({"id":"1700000000120000000","repoId":"/r","path":"a.txt","kind":"file",)"
       R"("action":"discard","data":"/t/1.file","expected":"absent","overwrite":true,"files":1,)"
       R"("createdAt":"2023-11-14T22:13:20.12Z"})"},
      {"optionals empty",
       {"7", "/r", "msg", "stash", "", "abc123", "", false, 0, base::Time::FromUnix(5, 0)},
       R"({"id":"7","repoId":"/r","path":"msg","kind":"stash","data":"abc123",)"
       R"("createdAt":"1970-01-01T00:00:05Z"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto text = encodeSnapshotMeta(c.meta);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.json);
    ASSERT_OK_AND_ASSIGN(auto back, decodeSnapshotMeta(*text));
    EXPECT_EQ(back.ID, c.meta.ID);
    EXPECT_EQ(back.Expected, c.meta.Expected);
    EXPECT_EQ(back.Overwrite, c.meta.Overwrite);
    EXPECT_EQ(back.Files, c.meta.Files);
    // The original carries a two hour offset and the stored text is in UTC, so this equality is
    // about the instant, not about the zone.
    EXPECT_EQ(back.CreatedAt, c.meta.CreatedAt);
  }
}

TEST(ServiceSnapshotMetaTest, DecodeIgnoresUnknownKeysAndRefusesWrongTypes) {
  // Keys that are absent, here repoId and createdAt among others, are no error either, and the
  // unknown key may hold a value of another shape, such as an array.
  auto ok = decodeSnapshotMeta(R"({"id":"1","kind":"ref","extra":[1],"files":3})");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Kind, "ref");
  EXPECT_EQ(ok->Files, 3);
  // In turn: a number where text belongs, text where a number belongs, text that is no time, valid
  // JSON that is not an object, and broken syntax. Each must fail the whole decode rather than
  // leave one field at its default.
  for (std::string_view bad :
       {R"({"id":1})", R"({"files":"1"})", R"({"createdAt":"yesterday"})", "[]", "{broken"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decodeSnapshotMeta(bad));
  }
}

TEST(ServiceSnapshotMetaTest, OnlyTheStoresOwnIdsAreValid) {
  // The last id has 20 digits, the longest allowed, and is larger than a signed 64-bit integer can
  // hold: the rule is about length and digits, not about the numeric value.
  for (std::string_view id : {"0", "1700000000000000000", "12345678901234567890"}) {
    EXPECT_TRUE(validSnapshotID(id)) << id;
  }
  // " 1" and "-1" would get through a lenient number parser, "../x" and "1/2" would change the
  // folder once joined to a path, and the long one has 21 digits, one too many.
  for (std::string_view id : {"", "../x", "1/2", "12a", " 1", "123456789012345678901", "-1"}) {
    EXPECT_FALSE(validSnapshotID(id)) << id;
  }
}

// ---- saving ----

TEST_F(ServiceSnapshotStoreTest, SavesEachKindWithItsPayloadAndMetadata) {
  testing::TempDir work;
  const std::string source = work.Join("tool.sh");
  // Mode 0750 differs from both the 0600 of a patch payload and the 0644 default for saved bytes,
  // so finding it on the copy proves that it came from the source.
  put(source, "#!/bin/sh\n", 0750);

  struct Case {
    std::string name;
    std::function<base::Result<model::Snapshot>()> save;
    std::string kind, suffix, payload;
    mode_t mode;
    bool overwrite;
  } cases[] = {
      {"patch",
       [&] { return svc_.snapshots().savePatchSnapshot(repo_, "a.txt", "discard-hunk", "diff\n"); },
       "patch", ".patch", "diff\n", 0600, false},
      {"bytes",
       [&] {
         return svc_.snapshots().saveBytesSnapshot(repo_, "a.txt", "restore-stash-file", "xy");
       },
       "file", ".file", "xy", 0644, false},  // the mode the restored file gets
      {"file copy",
       [&] {
         return svc_.snapshots().saveFileSnapshot(repo_, "tool.sh", "discard-file", source, true);
       },
       "file", ".file", "#!/bin/sh\n", 0750, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the save so that CreatedAt has a lower bound that does not depend on how fast
    // the test runs.
    const base::Time before = base::Time::Now();
    ASSERT_OK_AND_ASSIGN(auto snap, c.save());
    EXPECT_EQ(ModeOf(dir()), 0700u);
    EXPECT_TRUE(validSnapshotID(snap.ID));
    EXPECT_EQ(snap.RepoID, repo_);
    EXPECT_EQ(snap.Kind, c.kind);
    EXPECT_EQ(snap.Bytes, static_cast<int64_t>(c.payload.size()));
    EXPECT_EQ(snap.Files, 1);
    EXPECT_GE(snap.CreatedAt, before);
    // The id is the creation time in Unix nanoseconds. pruneSnapshotRefs relies on this: it reads
    // the age of a pin ref from its id when the metadata is already gone.
    EXPECT_EQ(std::to_string(snap.CreatedAt.UnixNano()), snap.ID);

    const std::string payload = inDir(snap.ID + c.suffix);
    EXPECT_EQ(read(payload), c.payload);
    EXPECT_EQ(ModeOf(payload), c.mode);
    EXPECT_EQ(ModeOf(inDir(snap.ID + ".json")), 0600u);
    // Read back from disk, so the checks below cover the stored record and not just the model that
    // the save returned.
    ASSERT_OK_AND_ASSIGN(auto meta, svc_.snapshots().readSnapshot(snap.ID));
    EXPECT_EQ(meta.Kind, c.kind);
    EXPECT_EQ(meta.Action, snap.Action);
    EXPECT_EQ(meta.Data, payload);
    EXPECT_EQ(meta.Files, 1);
    EXPECT_EQ(meta.Overwrite, c.overwrite);
    EXPECT_EQ(meta.CreatedAt, snap.CreatedAt);
  }
}

TEST_F(ServiceSnapshotStoreTest, FailedSavesLeaveNothingBehind) {
  testing::TempDir work;
  const std::string fifo = work.Join("pipe");
  // Opening a FIFO for reading waits for a writer, and there is none here; a save that opened it
  // in the plain way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A source that does not exist, one that is not a regular file, and a folder: three different
  // causes that must end in the same error code and operation.
  for (const std::string& source : {work.Join("missing"), fifo, work.Path()}) {
    SCOPED_TRACE(source);
    auto snap = svc_.snapshots().saveFileSnapshot(repo_, "x", "discard", source, false);
    ASSERT_FALSE(snap);
    EXPECT_THAT(snap.error(), testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.copy"));
    // The folder itself has been made by now (is_empty would throw otherwise), but neither a
    // payload nor metadata nor a temporary file may remain in it.
    EXPECT_TRUE(fs::is_empty(dir()));
  }

  // A snapshot folder that cannot be made.
  put(work.Join("plain"), "");
  // The variable now names a regular file, so no folder can be made below it. The new service has
  // to be built after this line, because the fixture's service already has its folder.
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", work.Join("plain").c_str());
  auto git = NewTestService(nullptr, nullptr, {});
  auto snap = git.snapshots().savePatchSnapshot(repo_, "x", "discard", "p");
  ASSERT_FALSE(snap);
  EXPECT_THAT(snap.error(), testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.mkdir"));
}

TEST_F(ServiceSnapshotStoreTest, FallbackFolderIsPrivateAndNeverALink) {
  EXPECT_EQ(dir(), scratch_.Join("larkspire-trash"));
  EXPECT_FALSE(EntryExists(dir()));
  // A missing folder means no snapshots and is not an error.
  EXPECT_TRUE(listedIDs(repo_).empty());
  EXPECT_FALSE(EntryExists(dir())) << "listing must not create the folder";

  testing::TempDir elsewhere;
  ASSERT_EQ(::symlink(elsewhere.Path().c_str(), dir().c_str()), 0);
  // The record would be listed if the link were followed: its id matches the file name and its
  // repository is repo_. An error therefore shows that the folder itself was refused, not that
  // nothing was found in it.
  put(elsewhere.Join("1.json"), R"({"id":"1","repoId":"/work/repo","kind":"stash"})");
  auto list = git_->Snapshots(repo_);
  ASSERT_FALSE(list);
  EXPECT_THAT(list.error(), testing::HasCode(apperr::codes::GitSnapshot, "git.snapshots"));
  auto snap = svc_.snapshots().savePatchSnapshot(repo_, "x", "discard", "p");
  ASSERT_FALSE(snap);
  EXPECT_THAT(snap.error(), testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.mkdir"));
  EXPECT_TRUE(EntryExists(elsewhere.Join("1.json")));
}

TEST(ServiceSnapshotFolderTest, FolderBesideTheDatabaseIsMadeOnceAndKeepsItsMode) {
  // Mode 0 stands for "no folder yet"; the store then makes it with 0700. A folder that is already
  // there with 0755 must keep that mode.
  for (mode_t existing : {mode_t{0}, mode_t{0755}}) {
    SCOPED_TRACE(existing);
    testing::TempDir data;
    ASSERT_OK_AND_ASSIGN(auto db,
                         store::DB::Open(base::Context::Background(), data.Join("app.db")));
    if (existing) {
      ASSERT_FALSE(base::MkdirAll(data.Join("trash"), existing));
    }
    auto git = NewTestService(nullptr, db, {});
    // With a database the snapshots go to "trash" beside the database file, and the runtime
    // directory plays no part.
    ASSERT_EQ(git.snapshots().snapshotDir(), data.Join("trash"));
    auto snap = git.snapshots().savePatchSnapshot("/r", "a", "discard", "p");
    ASSERT_THAT(snap, IsOk());
    EXPECT_EQ(ModeOf(data.Join("trash")), existing ? existing : 0700u);
  }
}

// ---- expected state ----

TEST_F(ServiceSnapshotStoreTest, RecordsTheStateOfTheChangedFile) {
  testing::TempDir work;
  struct Case {
    std::string name;
    std::function<void(const std::string& file)> act;
    std::string kind;
    std::string expected;  // empty: nothing recorded
    std::string warning;
  } cases[] = {
      {"changed", [](const std::string& f) { put(f, "abc"); }, "file", kAbcState, ""},
      {"deleted", [](const std::string& f) { ::unlink(f.c_str()); }, "file", "absent", ""},
      {"now a folder",
       [](const std::string& f) {
         ::unlink(f.c_str());
         ::mkdir(f.c_str(), 0700);
       },
       "file", "", "snapshot state not recorded"},
      {"patch kind", [](const std::string& f) { put(f, "abc"); }, "patch", "", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a path of its own, because the second one deletes its file and the third one
    // turns it into a folder.
    const std::string file = work.Join("f" + std::to_string(n++));
    put(file, "old");
    // The patch is saved without copyOf, so there is no file copy to write back later and no state
    // is recorded for it, although its file changes as well.
    auto snap = c.kind == "file"
                    ? svc_.snapshots().saveFileSnapshot(repo_, "f", "discard", file, false)
                    : svc_.snapshots().savePatchSnapshot(repo_, "f", "discard", "p");
    ASSERT_TRUE(snap);
    // The action comes between the save and the recording: what gets recorded is the state the
    // action left behind, not the state that was saved.
    c.act(file);
    // Drops what was logged during the save, so that the count below covers recordSnapshotState
    // alone.
    log_.handler->TakeLines();
    svc_.snapshots().recordSnapshotState(*snap, file);
    // snap still holds the values from the save; the recorded state can only be seen by reading
    // the metadata again.
    EXPECT_EQ(svc_.snapshots().readSnapshot(snap->ID)->Expected, c.expected);
    auto lines = log_.handler->TakeLines();
    if (c.warning.empty()) {
      EXPECT_TRUE(lines.empty());
    } else {
      // recordSnapshotState returns nothing, so this one warning is the only sign that a state
      // could not be taken. The count is asserted because lines[0] is read next.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_TRUE(lines[0].starts_with("WARN " + c.warning + " snapshot=" + snap->ID + " error="))
          << lines[0];
    }
  }
  svc_.snapshots().recordSnapshotState(model::Snapshot{}, work.Join("f0"));  // nothing saved: no-op
  EXPECT_TRUE(log_.handler->TakeLines().empty());
}

// ---- listing ----

TEST_F(ServiceSnapshotStoreTest, ListsOwnSnapshotsNewestFirst) {
  const base::Time t = base::Time::Now();
  store(record("3", repo_, "patch", t.Add(-1h)));
  store(record("20", repo_, "stash", t.Add(-1h)));  // same time: file-name order, "20" < "3"
  store(record("100", repo_, "abort", t));
  store(record("5", "/other", "file", t));
  snapshotMeta stash = record("40", repo_, "stash", t.Add(-2h), "f00d");
  stash.Action = "stash-drop";
  store(stash);
  // This file and the three entries after it must be skipped without failing the listing: broken
  // JSON, a record whose id differs from its file name, a name that is no valid id, and a folder
  // named like a record.
  put(inDir("6.json"), "{broken");
  put(inDir("7.json"), R"({"id":"8","repoId":"/work/repo","kind":"file"})");  // not its own id
  put(inDir("notes.json"), R"({"id":"notes","repoId":"/work/repo"})");
  ASSERT_FALSE(base::MkdirAll(inDir("9.json"), 0700));

  // "100" is newest; "20" and "3" share a time and fall back to byte order of their names; "40" is
  // an hour older. "5" belongs to the other repository.
  EXPECT_EQ(listedIDs(repo_), (std::vector<std::string>{"100", "20", "3", "40"}));

  auto list = *git_->Snapshots(repo_);
  // Only "40" has an action stored. For the others it is derived from the kind: "abort" for abort,
  // "stash-drop" for stash, "discard" for patch. The file count was stored as 0 in each record and
  // reads as 1 for abort and patch but stays 0 for a stash.
  struct Want {
    std::string action;
    int64_t files;
  } want[] = {{"abort", 1}, {"stash-drop", 0}, {"discard", 1}, {"stash-drop", 0}};
  ASSERT_EQ(list.size(), std::size(want));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].ID);
    EXPECT_EQ(list[i].Action, want[i].action);
    EXPECT_EQ(list[i].Files, want[i].files);
    EXPECT_EQ(list[i].Bytes, 0);
  }
}

TEST(ServiceSnapshotSizeTest, CountsPayloadBytesInsideTheFolderOnly) {
  testing::TempDir dir;
  testing::TempDir outside;
  put(dir.Join("1.file"), "12345");
  put(dir.Join("2.abort/a/b.txt"), "123");
  put(dir.Join("2.abort/index.patch"), "1234");
  put(outside.Join("big"), std::string(100, 'x'));
  // The link lies inside the folder but leads to a file of 100 bytes outside; a size taken through
  // it would show up as 100 instead of 0.
  ASSERT_EQ(::symlink(outside.Join("big").c_str(), dir.Join("3.file").c_str()), 0);

  // The abort folder counts 3 + 4 = 7 bytes, its "index.patch" included. The stash points at a
  // real 5 byte file and still counts 0, because the kind decides first. The last path begins with
  // the folder's name and leaves it through "..", which a mere comparison of prefixes would let
  // pass.
  struct Case {
    std::string kind, data;
    int64_t size;
  } cases[] = {
      {"file", dir.Join("1.file"), 5},
      {"abort", dir.Join("2.abort"), 7},
      {"stash", dir.Join("1.file"), 0},
      {"ref", "0123abcd", 0},
      {"file", dir.Join("missing.file"), 0},
      {"file", outside.Join("big"), 0},
      {"file", dir.Join("3.file"), 0},  // a link is not followed out
      {"file", dir.Path() + "/../" + fs::path(outside.Path()).filename().string() + "/big", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.data);
    EXPECT_EQ(snapshotSize(record("1", "/r", c.kind, {}, c.data), dir.Path()), c.size);
  }
}

// ---- detail ----

TEST_F(ServiceSnapshotStoreTest, DetailShowsEachKind) {
  // 300 * 1024 is 307,200 bytes, more than the preview limit of 262,144, so each preview made from
  // this text is cut.
  std::string big(300 * 1024, 'a');
  std::string nulEarly = big;
  nulEarly[1000] = '\0';
  std::string nulLate = big;
  // Offset 270,000 lies beyond the cut at 262,144 but inside the file: only the kept part decides
  // whether a file counts as binary.
  nulLate[270'000] = '\0';
  // The length is given because a string built from the bare literal would end at the NUL after 4
  // characters.
  const std::string patchWithNul = std::string("diff\0x", 6);

  struct Case {
    // The cases share one snapshot folder, so each uses an id of its own.
    std::string name;
    std::function<std::string()> make;  // returns the id
    std::function<void(const model::SnapshotDetail&)> check;
  } cases[] = {
      {"long text file",
       [&] {
         storeFile("1", repo_, big);
         return std::string("1");
       },
       [&](const model::SnapshotDetail& d) {
         EXPECT_TRUE(d.Truncated);
         EXPECT_FALSE(d.Binary);
         EXPECT_EQ(d.Preview, big.substr(0, kSnapshotPreviewLimit));
         EXPECT_EQ(d.SourcePath, inDir("1.file"));
         EXPECT_EQ(d.Bytes, static_cast<int64_t>(big.size()));
       }},
      {"NUL in the kept part",
       [&] {
         storeFile("2", repo_, nulEarly);
         return std::string("2");
       },
       [](const model::SnapshotDetail& d) {
         EXPECT_TRUE(d.Binary);
         EXPECT_TRUE(d.Truncated);
         EXPECT_EQ(d.Preview, "");
       }},
      {"NUL only after the cut",
       [&] {
         storeFile("3", repo_, nulLate);
         return std::string("3");
       },
       [](const model::SnapshotDetail& d) {
         EXPECT_FALSE(d.Binary);
         EXPECT_EQ(d.Preview.size(), kSnapshotPreviewLimit);
       }},
      {"patch",
       [&] {
         store(record("4", repo_, "patch", base::Time::Now(), inDir("4.patch")));
         put(inDir("4.patch"), patchWithNul);
         return std::string("4");
       },
       [&](const model::SnapshotDetail& d) {
         // A NUL marks a file payload as binary but not a patch: the preview keeps all 6 bytes,
         // NUL included.
         EXPECT_FALSE(d.Binary);
         EXPECT_FALSE(d.Truncated);
         EXPECT_EQ(d.Preview, patchWithNul);
       }},
      {"abort folder of 250 files",
       [&] {
         store(record("5", repo_, "abort", base::Time::Now(), inDir("5.abort")));
         // Counting from 1000 keeps four digits in each name, so byte order and number order
         // agree. Folder a/ gives 199 paths, a.txt is the 200th, and the 50 names starting with b
         // fall beyond kSnapshotPathLimit.
         for (int i = 0; i < 199; ++i) {
           put(inDir("5.abort/files/a/f" + std::to_string(1000 + i)), "");
         }
         put(inDir("5.abort/files/a.txt"), "");
         for (int i = 0; i < 50; ++i) put(inDir("5.abort/files/b" + std::to_string(1000 + i)), "");
         return std::string("5");
       },
       [](const model::SnapshotDetail& d) {
         // The first 200 in walk order (a/ before a.txt), then sorted by bytes.
         ASSERT_EQ(d.Paths.size(), kSnapshotPathLimit);
         // Sorting moves a.txt to the front because '.' (0x2E) comes before '/' (0x2F), although
         // the walk reached it last.
         EXPECT_EQ(d.Paths.front(), "a.txt");
         EXPECT_EQ(d.Paths[1], "a/f1000");
         EXPECT_EQ(d.Paths.back(), "a/f1198");
       }},
      {"abort control files apart from the copies",
       [&] {
         store(record("6", repo_, "abort", base::Time::Now(), inDir("6.abort")));
         for (const char* f : {"index.patch", "expected.json", "files/index.patch",
                               "files/sub/index.patch", "files/z"}) {
           put(inDir(std::string("6.abort/") + f), "");
         }
         return std::string("6");
       },
       [](const model::SnapshotDetail& d) {
         // The control files at the top are left out, while the work-tree files of the same name
         // below "files" are listed, relative to that subfolder.
         EXPECT_EQ(d.Paths, (std::vector<std::string>{"index.patch", "sub/index.patch", "z"}));
       }},
      {"stash",
       [&] {
         store(record("7", repo_, "stash", base::Time::Now(), "c0ffee"));
         return std::string("7");
       },
       [](const model::SnapshotDetail& d) {
         EXPECT_EQ(d.Preview, "c0ffee");
         EXPECT_EQ(d.SourcePath, "");
       }},
      {"ref",
       [&] {
         snapshotMeta m = record("8", repo_, "ref", base::Time::Now(), "0ld");
         // The path is split at its first slash, so the branch keeps its own: "origin" and
         // "feature/x".
         m.Path = "origin/feature/x";
         m.Expected = "n3w";
         store(m);
         return std::string("8");
       },
       [](const model::SnapshotDetail& d) {
         EXPECT_EQ(d.Remote, "origin");
         EXPECT_EQ(d.Branch, "feature/x");
         EXPECT_EQ(d.OldOID, "0ld");
         EXPECT_EQ(d.NewOID, "n3w");
         EXPECT_EQ(d.Action, "discard");
       }},
      {"ref without a slash",
       [&] {
         snapshotMeta m = record("9", repo_, "ref", base::Time::Now(), "0ld");
         // Without a slash there is nothing to split, and both parts stay empty rather than
         // guessing that the text is a remote.
         m.Path = "origin";
         store(m);
         return std::string("9");
       },
       [](const model::SnapshotDetail& d) {
         EXPECT_EQ(d.Remote, "");
         EXPECT_EQ(d.Branch, "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK_AND_ASSIGN(auto detail, git_->SnapshotDetail(repo_, c.make()));
    c.check(detail);
  }
}

TEST_F(ServiceSnapshotStoreTest, DetailFailures) {
  storeFile("1", "/other", "x");
  store(record("2", repo_, "file", base::Time::Now(), inDir("2.file")));  // payload missing
  // The three ids stand for a record of another repository, a record whose payload is gone, and no
  // record at all.
  struct Case {
    std::string id, msg;
  } cases[] = {{"1", "snapshot belongs to another repository"}, {"2", ""}, {"3", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto detail = git_->SnapshotDetail(repo_, c.id);
    ASSERT_FALSE(detail);
    EXPECT_THAT(detail.error(),
                testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.read", c.msg));
  }
}

// ---- export ----

// File and patch payloads export, and so does a work-tree snapshot of one
// file; nothing else does.
TEST_F(ServiceSnapshotStoreTest, ExportsFileAndPatchPayloadsAndOneSavedFile) {
  testing::TempDir out;
  storeFile("1", repo_, "saved");
  store(record("2", repo_, "patch", base::Time::Now(), inDir("2.patch")));
  put(inDir("2.patch"), "diff");
  store(record("3", repo_, "abort", base::Time::Now(), inDir("3.abort")));
  store(record("4", repo_, "stash", base::Time::Now(), "c0ffee"));
  store(record("5", repo_, "ref", base::Time::Now(), "0ld"));
  storeFile("6", "/other", "theirs");
  store(record("7", repo_, "abort", base::Time::Now(), inDir("7.abort")));
  // The NUL and the CRLF show that the export copies bytes and treats nothing as text; the length
  // is again given for the sake of the NUL.
  put(inDir("7.abort/files/conf/app.env"), std::string("one\0\r\n", 6));
  store(record("8", repo_, "abort", base::Time::Now(), inDir("8.abort")));
  // With two saved files there is no single one to export, so this snapshot is refused where "7",
  // with just one, is accepted.
  put(inDir("8.abort/files/a.txt"), "a");
  put(inDir("8.abort/files/b.txt"), "b");
  // An existing target is replaced, and its mode must end up as 0600 like that of a new one, not
  // stay at 0644.
  put(out.Join("existing"), "old", 0644);

  struct Case {
    std::string id, dest, content;
    apperr::Code code;  // empty: success
    std::string msg;
  } cases[] = {
      {"1", out.Join("existing"), "saved", "", ""},
      {"2", out.Join(" p.patch\n"), "diff", "", ""},
      {"3", out.Join("x"), "", apperr::codes::GitSnapshot, "this snapshot has no file to export"},
      {"4", out.Join("x"), "", apperr::codes::GitSnapshot, "this snapshot has no file to export"},
      {"5", out.Join("x"), "", apperr::codes::GitSnapshot, "this snapshot has no file to export"},
      {"7", out.Join("one"), std::string("one\0\r\n", 6), "", ""},
      {"8", out.Join("x"), "", apperr::codes::GitSnapshot, "this snapshot has no file to export"},
      {"6", out.Join("x"), "", apperr::codes::GitSnapshot,
       "snapshot belongs to another repository"},
      {"1", "", "", apperr::codes::Validation, "missing destination"},
      {"1", out.Join("no/such/folder/f"), "", apperr::codes::IO, ""},
  };
  // The destination is used exactly as given: " p.patch\n" keeps its leading space and its newline
  // in the file name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " to " + c.dest);
    auto err = git_->ExportSnapshot(repo_, c.id, c.dest);
    if (c.code.empty()) {
      ASSERT_FALSE(err) << err.what();
      EXPECT_EQ(read(c.dest), c.content);
      EXPECT_EQ(ModeOf(c.dest), 0600u);
    } else {
      EXPECT_THAT(err, testing::HasCode(c.code, "git.snapshot.export", c.msg));
    }
  }
  // The cases refused because of the snapshot itself aim at this name, so a refusal must come
  // before the target is created.
  EXPECT_FALSE(EntryExists(out.Join("x")));
}

// ---- delete and purge ----

TEST_F(ServiceSnapshotStoreTest, DeleteRemovesOwnSnapshotsOnly) {
  storeFile("1", repo_, "x");
  store(record("2", repo_, "abort", base::Time::Now(), inDir("2.abort")));
  put(inDir("2.abort/a/b"), "x");
  // A ref snapshot keeps nothing but its record in this folder, so removing it means removing
  // "3.json".
  store(record("3", repo_, "ref", base::Time::Now(), "0ld"));
  storeFile("4", "/other", "theirs");

  for (const char* id : {"1", "2", "3"}) {
    SCOPED_TRACE(id);
    auto err = git_->DeleteSnapshot(repo_, id);
    ASSERT_FALSE(err) << err.what();
    EXPECT_FALSE(EntryExists(inDir(std::string(id) + ".json")));
  }
  EXPECT_FALSE(EntryExists(inDir("1.file")));
  EXPECT_FALSE(EntryExists(inDir("2.abort")));

  EXPECT_THAT(git_->DeleteSnapshot(repo_, "4"),
              testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.delete",
                               "snapshot belongs to another repository"));
  // The first delete took the record away, so a second one is an error and not a silent success.
  EXPECT_THAT(git_->DeleteSnapshot(repo_, "1"),
              testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.delete"));
  EXPECT_TRUE(EntryExists(inDir("4.json")));
  EXPECT_TRUE(EntryExists(inDir("4.file")));
}

TEST(ServiceSnapshotAgeTest, PurgeTakesTheExactBoundaryHousekeepingDoesNot) {
  // The odd 500 ns make sure the limit is compared in nanoseconds and not in whole seconds.
  const base::Time now = base::Time::FromUnix(1'800'000'000, 500);
  struct Case {
    std::string name;
    std::chrono::nanoseconds age;
    bool purged, cleaned;
  } cases[] = {
      {"newer", 24h - 1ns, false, false},
      {"exactly 24 hours", 24h, true, false},
      {"older", 24h + 1ns, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    snapshotMeta meta = record("1", "/r", "stash", now.Add(-c.age));
    EXPECT_EQ(snapshotPurgeable(meta, now), c.purged);
    // A lone record is also the newest of its repository, yet it goes once it is older than 24
    // hours: that protection holds against the budget, not against expiry.
    auto doomed = snapshotsToClean({meta}, now, [](const snapshotMeta&) { return 0; });
    EXPECT_EQ(doomed.size(), c.cleaned ? 1u : 0u);
  }
}

TEST_F(ServiceSnapshotStoreTest, PurgeRemovesThisRepositorysExpiredSnapshots) {
  EXPECT_EQ(*git_->PurgeExpiredSnapshots(repo_), 0);  // no folder yet
  const base::Time now = base::Time::Now();
  storeFile("1", repo_, "old", now.Add(-25h));
  store(record("2", repo_, "stash", now.Add(-48h)));
  storeFile("3", repo_, "new", now.Add(-1h));
  storeFile("4", "/other", "old", now.Add(-25h));
  put(inDir("5.json"), "{broken");

  // Only "1" and "2" count. "4" is just as old but belongs to another repository, and the broken
  // "5" has no age that could be read.
  EXPECT_THAT(git_->PurgeExpiredSnapshots(repo_), IsOkAndHolds(2));
  EXPECT_FALSE(EntryExists(inDir("1.json")));
  EXPECT_FALSE(EntryExists(inDir("1.file")));
  EXPECT_FALSE(EntryExists(inDir("2.json")));
  for (const char* left : {"3.json", "3.file", "4.json", "4.file", "5.json"}) {
    EXPECT_TRUE(EntryExists(inDir(left))) << left;
  }
}

// ---- housekeeping ----

TEST(ServiceSnapshotCleanTest, KeepsTheNewest200WithinTheByteBudget) {
  const base::Time now = base::Time::FromUnix(1'800'000'000, 0);
  struct Entry {
    int64_t size;
    std::chrono::minutes age;
    std::string repo = "/r";
  };
  // Older than the grace, a minute apart, newest first.
  auto aged = [](std::vector<int64_t> sizes) {
    std::vector<Entry> out;
    for (size_t i = 0; i < sizes.size(); ++i) {
      // Ages start at 2 hours, past kOrphanGrace, so that apart from the newest entry the budget
      // may take any of them; index i is i minutes older than index 0.
      out.push_back({sizes[i], 2h + std::chrono::minutes(static_cast<int64_t>(i))});
    }
    return out;
  };
  // In the second case 300 MiB are kept, the next 300 would make 600 and go, and the last 100 make
  // 400 and stay: the walk does not stop at the first entry that is too large. In the third, 256 +
  // 256 reaches exactly 512 MiB, which is allowed, and a single byte more is not.
  struct Case {
    std::string name;
    std::vector<Entry> entries;  // newest first
    // Indexes into entries, in ascending order.
    std::vector<size_t> removed;
  } cases[] = {
      {"201 small", aged(std::vector<int64_t>(201, 1)), {200}},
      {"300, 300, 100 MiB", aged({300 * kMiB, 300 * kMiB, 100 * kMiB}), {1}},
      {"exactly 512 MiB", aged({256 * kMiB, 256 * kMiB, 1}), {2}},
      {"a newest one over the budget stays", aged({513 * kMiB, 10}), {1}},
      {"young ones stay and count first",
       {{300 * kMiB, 10min}, {300 * kMiB, 59min}, {1, 2h}, {1, 3h}},
       {2, 3}},
      {"young ones stay beyond 200", std::vector<Entry>(201, {1, 30min}), {}},
      {"the newest of each repository stays",
       {{400 * kMiB, 2h}, {400 * kMiB, 3h, "/other"}, {1, 4h}, {1, 5h, "/other"}},
       {2, 3}},
  };
  // Protected entries can exceed the budget on their own: two young ones of 300 MiB make 600, two
  // newest ones of 400 MiB make 800. They stay, and the one byte entries behind them go because
  // the total is already over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<snapshotMeta> records;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      // Listed oldest first, as the folder's names would be.
      const size_t at = c.entries.size() - 1 - i;
      // The id is the index into entries, so the size function and the result can be mapped back.
      // The extra seconds order entries of equal age: the last of the 201 young ones becomes 33
      // minutes 20 seconds old, and the one of 59 minutes gains one second, so both stay within
      // the hour of grace.
      records.push_back(record(std::to_string(at), c.entries[at].repo, "file",
                               now.Add(-c.entries[at].age - std::chrono::seconds(at))));
    }
    auto doomed = snapshotsToClean(
        records, now, [&](const snapshotMeta& m) { return c.entries[std::stoul(m.ID)].size; });
    std::vector<size_t> got;
    for (const auto& m : doomed) got.push_back(std::stoul(m.ID));
    // The order of the returned records is not what is tested here, so it is evened out before
    // comparing.
    std::ranges::sort(got);
    EXPECT_EQ(got, c.removed);
  }
}

TEST(ServiceSnapshotCleanTest, TheBudgetIsTheStoresOwn) {
  const base::Time now = base::Time::FromUnix(1'800'000'000, 0);
  std::vector<snapshotMeta> records;
  for (int i = 0; i < 4; ++i) {
    records.push_back(
        record(std::to_string(i), "/r", "file", now.Add(-2h - std::chrono::minutes(i))));
  }
  auto sizeOf = [](const snapshotMeta&) -> int64_t { return 10; };
  // Naming one limit leaves the other at its default, so each call tests a single limit. Two of
  // the four records are beyond a count of 2.
  EXPECT_EQ(snapshotsToClean(records, now, sizeOf, {.Count = 2}).size(), 2u);
  // Three records of 10 bytes fill the 30 exactly; the fourth would make 40.
  EXPECT_EQ(snapshotsToClean(records, now, sizeOf, {.Bytes = 30}).size(), 1u);
  EXPECT_EQ(snapshotsToClean(records, now, sizeOf).size(), 0u);
}

TEST_F(ServiceSnapshotStoreTest, HousekeepingOverEveryRepository) {
  svc_.snapshots().cleanupSnapshots();  // no folder: nothing happens
  EXPECT_FALSE(EntryExists(dir()));

  const base::Time now = base::Time::Now();
  // "11" and "13" are the newest of their repositories that have not expired and are kept first,
  // 400 MiB together. "12" would raise that to 700 and goes, although it is newer than "13".
  struct Sized {
    std::string id;
    int64_t size;
    std::chrono::nanoseconds age;
  } sized[] = {{"11", 300 * kMiB, 1h}, {"12", 300 * kMiB, 2h}, {"13", 100 * kMiB, 3h}};
  for (const auto& s : sized) {
    store(record(s.id, s.id == "13" ? "/other" : repo_, "file", now.Add(-s.age),
                 inDir(s.id + ".file")));
    sparse(inDir(s.id + ".file"), s.size);
  }
  storeFile("14", repo_, "expired", now.Add(-25h));
  put(inDir("15.json"), "{broken");

  svc_.snapshots().cleanupSnapshots();
  for (const char* gone : {"12.json", "12.file", "14.json", "14.file"}) {
    EXPECT_FALSE(EntryExists(inDir(gone))) << gone;
  }
  for (const char* kept : {"11.json", "11.file", "13.json", "13.file", "15.json"}) {
    EXPECT_TRUE(EntryExists(inDir(kept))) << kept;
  }
}

TEST_F(ServiceSnapshotStoreTest, HousekeepingKeepsThe200Newest) {
  // All older than the grace, in which none would be taken.
  const base::Time now = base::Time::Now().Add(-2h);
  // Ids count upwards while ages grow, so "1000" is the newest and "1200" the oldest. The records
  // alternate between two repositories, which shows that the limit of 200 holds for the whole
  // folder and not for each repository.
  for (int i = 0; i < 201; ++i) {
    store(record(std::to_string(1000 + i), i % 2 ? repo_ : "/other", "stash",
                 now.Add(-std::chrono::seconds(i))));
  }
  svc_.snapshots().cleanupSnapshots();
  EXPECT_FALSE(EntryExists(inDir("1200.json")));
  EXPECT_TRUE(EntryExists(inDir("1199.json")));
  EXPECT_TRUE(EntryExists(inDir("1000.json")));
}

// Sets the modification time of path and of everything below it back by age.
void ageTree(const std::string& path, std::chrono::seconds age) {
  const auto when = std::chrono::system_clock::now() - age;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch());
  const struct timespec times[2] = {{secs.count(), 0}, {secs.count(), 0}};
  std::vector<std::string> paths = {path};
  std::error_code ec;
  // symlink_status does not follow a link, so a link to a folder is aged as a single entry and
  // nothing behind it is touched.
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    for (const auto& e : fs::recursive_directory_iterator(path)) paths.push_back(e.path());
  }
  for (const std::string& p : paths) {
    // AT_SYMLINK_NOFOLLOW sets the time of a link itself; without it the target would be changed.
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
  }
}

TEST_F(ServiceSnapshotStoreTest, HousekeepingRemovesOldOrphansAndCountsOnlySnapshots) {
  const base::Time now = base::Time::Now();
  store(record("21", repo_, "file", now.Add(-1h), inDir("21.file")));
  sparse(inDir("21.file"), 300 * kMiB);
  store(record("22", repo_, "file", now.Add(-2h), inDir("22.file")));
  sparse(inDir("22.file"), 100 * kMiB);

  // Left by saves that were killed: payloads without metadata and the
  // temporary file of a metadata write.
  put(inDir("31.patch"), "diff");
  put(inDir("32.file"), "bytes");
  put(inDir("33.abort/files/a/b.txt"), "copy");
  put(inDir(".34.json.tmp-0123456789abcdef"), "{\"id\":");
  for (const char* old : {"31.patch", "32.file", "33.abort", ".34.json.tmp-0123456789abcdef"}) {
    ageTree(inDir(old), 2h);
  }
  // Maybe a save in progress: young, or an old folder still being filled.
  put(inDir("35.patch"), "diff");
  // If these 200 MiB counted, the total would be 600 MiB and snapshot "22" would be pushed out.
  sparse(inDir("36.file"), 200 * kMiB);
  put(inDir("37.abort/files/x.txt"), "copy");
  ageTree(inDir("37.abort"), 2h);
  // Written after the folder was aged: the top folder still looks 2 hours old, but a file inside
  // is new. The age of a folder payload must therefore take its content into account.
  put(inDir("37.abort/files/y.txt"), "being copied");
  // Not ours, or not orphaned.
  put(inDir("notes.txt"), "mine");
  // Old enough to be removed, but the name is neither that of a payload nor that of a temporary
  // file, so housekeeping leaves it alone.
  ageTree(inDir("notes.txt"), 2h);

  svc_.snapshots().cleanupSnapshots();
  for (const char* gone : {"31.patch", "32.file", "33.abort", ".34.json.tmp-0123456789abcdef"}) {
    EXPECT_FALSE(EntryExists(inDir(gone))) << gone;
  }
  for (const char* kept :
       {"35.patch", "36.file", "37.abort/files/x.txt", "notes.txt", "21.json", "21.file"}) {
    EXPECT_TRUE(EntryExists(inDir(kept))) << kept;
  }
  // The young 200 MiB orphan counts nothing: 300 and 100 MiB fit the budget.
  EXPECT_TRUE(EntryExists(inDir("22.json")));
  EXPECT_TRUE(EntryExists(inDir("22.file")));
}

// ---- what comes from outside ----

TEST_F(ServiceSnapshotStoreTest, HostileIdsAreRefusedWithoutTouchingFiles) {
  storeFile("1", repo_, "x");
  // Records a joined "../x" or "1/2" would reach.
  put(scratch_.Join("x.json"), R"({"id":"../x","repoId":"/work/repo","kind":"stash"})");
  // The folder "1" makes the joined path "1/2.json" a real one. Both planted records carry the
  // matching id and repository, so nothing but the check of the id can refuse them.
  ASSERT_FALSE(base::MkdirAll(inDir("1"), 0700));
  put(inDir("1/2.json"), R"({"id":"1/2","repoId":"/work/repo","kind":"stash"})");

  for (const std::string& id : {std::string("../x"), std::string(""), std::string("12a"),
                                std::string(25, '1'), std::string("1/2"), std::string("1.json")}) {
    SCOPED_TRACE(id);
    auto detail = git_->SnapshotDetail(repo_, id);
    ASSERT_FALSE(detail);
    EXPECT_THAT(detail.error(), testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.read"));
    EXPECT_THAT(git_->DeleteSnapshot(repo_, id),
                testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.delete"));
    EXPECT_THAT(git_->ExportSnapshot(repo_, id, scratch_.Join("out")),
                testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.export"));
  }
  // A record handed in with such an id removes nothing either.
  svc_.snapshots().removeSnapshot(record("../x", repo_, "stash", {}));
  EXPECT_TRUE(EntryExists(scratch_.Join("x.json")));
  EXPECT_TRUE(EntryExists(inDir("1/2.json")));
  EXPECT_TRUE(EntryExists(inDir("1.json")));
  EXPECT_FALSE(EntryExists(scratch_.Join("out")));
}

TEST_F(ServiceSnapshotStoreTest, PayloadPathsOutsideTheFolderAreNeverTouched) {
  testing::TempDir outside;
  const std::string victim = outside.Join("victim.txt");
  // scratch_ and outside share a parent folder.
  const std::string escape = dir() + "/../../" + fs::path(outside.Path()).filename().string();

  // The three ways in which a record leads to the removal of its payload; each must apply the same
  // rule about where a payload may lie.
  struct Case {
    std::string name;
    std::function<void(const std::string& id)> remove;
  } routes[] = {
      {"delete", [&](const std::string& id) { ASSERT_FALSE(git_->DeleteSnapshot(repo_, id)); }},
      {"purge", [&](const std::string&) { ASSERT_TRUE(git_->PurgeExpiredSnapshots(repo_)); }},
      {"housekeeping", [&](const std::string&) { svc_.snapshots().cleanupSnapshots(); }},
  };
  // Each route removes the records and the two links, so all of them are planted anew for the next
  // one.
  for (const auto& route : routes) {
    SCOPED_TRACE(route.name);
    put(victim, "keep me");
    put(outside.Join("tree/deep.txt"), "keep me");
    // At 25 hours the records are expired for purge and housekeeping alike; delete does not look
    // at the age.
    const base::Time old = base::Time::Now().Add(-25h);
    struct Hostile {
      std::string id, kind, data;
    } hostile[] = {
        {"1", "file", victim},                   // another folder
        {"2", "abort", outside.Join("tree")},    // a whole folder elsewhere
        {"3", "patch", escape + "/victim.txt"},  // climbs out with ".."
        {"4", "abort", inDir("4.abort")},        // a link to a folder elsewhere
        {"5", "file", inDir("5.file")},          // a link to a file elsewhere
        {"6", "file", "victim.txt"},             // relative
    };
    for (const auto& h : hostile) store(record(h.id, repo_, h.kind, old, h.data));
    ASSERT_EQ(::symlink(outside.Join("tree").c_str(), inDir("4.abort").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), inDir("5.file").c_str()), 0);

    // Every record is read while all are stored: a purge removes them all at once.
    for (const auto& h : hostile) {
      SCOPED_TRACE(h.id);
      if (h.kind != "abort") {
        auto detail = git_->SnapshotDetail(repo_, h.id);
        ASSERT_FALSE(detail);
        EXPECT_THAT(detail.error(),
                    testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.read"));
        EXPECT_THAT(git_->ExportSnapshot(repo_, h.id, scratch_.Join("out")),
                    testing::HasCode(apperr::codes::GitSnapshot, "git.snapshot.export"));
      } else if (h.id == "2") {
        // This folder lies outside the snapshot folder, so its path is refused before anything is
        // listed.
        ASSERT_FALSE(git_->SnapshotDetail(repo_, h.id));
      } else {
        // Record "4" names an entry directly inside the folder, and the last element is not
        // resolved, so the path is accepted. The detail then succeeds, but with no paths.
        ASSERT_OK_AND_ASSIGN(auto detail, git_->SnapshotDetail(repo_, h.id));
        EXPECT_TRUE(detail.Paths.empty());  // the link is not walked
      }
    }
    // For purge and housekeeping the first call already removes the lot; the later ones find
    // nothing and must still succeed.
    for (const auto& h : hostile) route.remove(h.id);
    EXPECT_EQ(read(victim), "keep me");
    EXPECT_EQ(read(outside.Join("tree/deep.txt")), "keep me");
    EXPECT_FALSE(EntryExists(scratch_.Join("out")));
    // The records and the links themselves are gone.
    for (const auto& h : hostile) EXPECT_FALSE(EntryExists(inDir(h.id + ".json"))) << h.id;
    // Only the link is unlinked: the content it led to was read back unchanged above.
    EXPECT_FALSE(EntryExists(inDir("4.abort")));
    EXPECT_FALSE(EntryExists(inDir("5.file")));
  }
}

// ---- copying and folder paths ----

TEST(ServiceSnapshotCopyTest, CopiesATreeInWalkOrder) {
  testing::TempDir src;
  testing::TempDir dst;
  put(src.Join("a/b/c.txt"), "c", 0640);
  put(src.Join("a.txt"), "a");
  put(src.Join("z"), "z", 0750);
  ASSERT_EQ(::symlink("z", src.Join("link").c_str()), 0);  // copied as a link
  ASSERT_EQ(::mkfifo(src.Join("pipe").c_str(), 0600), 0);  // passed over, never opened

  // Counted are a/b/c.txt, a.txt, link and z; folders and the FIFO are not.
  EXPECT_THAT(copySnapshotDir(src.Path(), dst.Join("copy")), IsOkAndHolds(4));
  EXPECT_EQ(read(dst.Join("copy/a/b/c.txt")), "c");
  EXPECT_EQ(ModeOf(dst.Join("copy/a/b/c.txt")), 0640u);
  // Folders of the copy are private whatever the source had, while files keep the permission bits
  // of their source.
  EXPECT_EQ(ModeOf(dst.Join("copy/a/b")), 0700u);
  EXPECT_EQ(ModeOf(dst.Join("copy/z")), 0750u);
  EXPECT_EQ(fs::read_symlink(dst.Join("copy/link")), "z");
  EXPECT_FALSE(EntryExists(dst.Join("copy/pipe")));
  EXPECT_EQ(snapshotTreePaths(dst.Join("copy"), 10),
            (std::vector<std::string>{"a.txt", "a/b/c.txt", "link", "z"}));
  // The limit applies in walk order, before the sorting: folder "a" is entered before "a.txt", so
  // the single path is a/b/c.txt and not the one that sorts first.
  EXPECT_EQ(snapshotTreePaths(dst.Join("copy"), 1), (std::vector<std::string>{"a/b/c.txt"}));

  ASSERT_EQ(::symlink("missing", src.Join("m").c_str()), 0);  // a dangling link is a link too
  auto again = copySnapshotDir(src.Path(), dst.Join("again"));
  ASSERT_THAT(again, IsOk());
  EXPECT_EQ(fs::read_symlink(dst.Join("again/m")), "missing");
  // A source folder that does not exist is an error, not a copy of zero entries.
  EXPECT_FALSE(copySnapshotDir(src.Join("none"), dst.Join("none")));
}

TEST(ServiceSnapshotStateTest, StateOfAPath) {
  testing::TempDir d;
  put(d.Join("f"), "abc");
  EXPECT_EQ(*pathSnapshotState(d.Join("f")), kAbcState);
  EXPECT_EQ(*pathSnapshotState(d.Join("missing")), "absent");
  // A link's state is that of its target text, wherever (or whether) it points.
  ASSERT_EQ(::symlink("abc", d.Join("link").c_str()), 0);
  EXPECT_EQ(*pathSnapshotState(d.Join("link")), kAbcState);
  // A folder has no content to digest, and it must not be taken for "absent" either, so the result
  // is an error.
  EXPECT_FALSE(pathSnapshotState(d.Path()));
}

}  // namespace
}  // namespace larkspire::service
