// Loading, saving and sharing the settings through the store.

#include "config/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <optional>
#include <thread>

#include "apperr/error.h"
#include "base/file.h"
#include "config/json.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::config {
namespace {

namespace fs = std::filesystem;

// Writes beyond bytes fail (EFBIG) while it lives: a full disk, for a user
// that permissions cannot stop.
class FileSizeLimit {
 public:
  // The limit belongs to the whole process, so writes of other threads and of the test's own
  // output fall under it too. Keep the object's scope down to the one call being tested.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit goes down. The hard limit stays, since a process without privileges
    // could not raise it again and the destructor would fail to restore it.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // By default SIGXFSZ ends the process. When it is ignored, the write returns EFBIG and the
    // code under test sees an ordinary failure.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  // A copy would restore the old limit when it is destroyed, while the other object still counts
  // on the low one.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

// "settings.json.bak." and a stamp "YYYYMMDD-HHMMSS".
bool isBackupName(std::string_view name) {
  constexpr std::string_view kPrefix = "settings.json.bak.";
  // This has to come first: removing a prefix longer than the view is undefined.
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  // Eight digits, a dash and six digits make 15 characters, with the dash at index 8. The size is
  // tested first so that the index is valid.
  if (name.size() != 15 || name[8] != '-') return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // The shape is checked, not the date: month 99 would pass.
    if (i != 8 && (name[i] < '0' || name[i] > '9')) return false;
  }
  return true;
}

// Each test gets a fixture and temporary folder of its own, but a test that loops over cases
// shares one and has to clear the folder itself.
class ConfigStoreTest : public ::testing::Test {
 protected:
  // The folder does not exist yet: the store makes it.
  std::string folder() const { return dir_.Join("conf"); }
  std::string path() const { return folder() + "/settings.json"; }

  // The mode 0644 differs from the 0600 the store uses, so a later 0600 proves that the store
  // replaced the file. A failed ASSERT here leaves this helper, not the calling test.
  void writeFile(const std::string& text) {
    ASSERT_FALSE(base::MkdirAll(folder(), 0755));
    ASSERT_FALSE(base::WriteFileAtomic(path(), text, 0644));
  }

  std::string readFile(const std::string& p) const {
    // A file that cannot be read gives its error in angle brackets, so a comparison fails with a
    // readable reason.
    auto text = base::ReadFile(p);
    return text ? *text : "<" + text.error().what() + ">";
  }

  // Names in the folder other than settings.json.
  std::vector<std::string> others() const {
    // Backups and hidden temporary files both show up here, so an empty result means that a save
    // left nothing behind. The error code keeps a missing folder from throwing; the result is then
    // empty too. Directory order is unspecified, so sort before comparing more than one name.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder(), ec)) {
      if (entry.path().filename() != "settings.json") names.push_back(entry.path().filename());
    }
    return names;
  }

  static mode_t modeOf(const std::string& p) {
    struct stat st {};
    // The mask removes the file type bits and keeps the permissions. A failed stat gives 0, which
    // matches none of the expected modes.
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  // Taken by value because Validate may change the record. The settings must be encodable, since
  // the result is dereferenced unchecked.
  static std::string encoded(Settings s) {
    EXPECT_FALSE(s.Validate());
    return *ToJSON(s);
  }

  larkspire::testing::TempDir dir_;
};

TEST_F(ConfigStoreTest, MissingFileGivesDefaultsUntilTheFirstUpdate) {
  auto [store, err] = Store::Open(path());
  ASSERT_TRUE(store);
  EXPECT_FALSE(err) << err.what();
  EXPECT_EQ(store->Path(), path());
  EXPECT_TRUE(store->Snapshot() == Default());
  EXPECT_EQ(store->Revision(), 0u);
  EXPECT_EQ(modeOf(folder()), 0755u);
  // Opening makes the folder but not the file; the defaults reach the disk with the first update.
  EXPECT_FALSE(fs::exists(path()));

  auto updated = store->Update([](Settings& s) {
    s.Theme = "dark";
    s.Version = 7;  // the store always writes its own version
    return base::Err();
  });
  ASSERT_FALSE(updated.Err) << updated.Err.what();
  EXPECT_EQ(updated.Settings.Theme, "dark");
  EXPECT_EQ(updated.Settings.Version, 1);
  EXPECT_EQ(store->Revision(), 1u);
  EXPECT_EQ(modeOf(path()), 0600u);
  // The returned copy and the file must agree, including the version that the store set after the
  // edit.
  EXPECT_EQ(readFile(path()), encoded(updated.Settings));
  EXPECT_TRUE(others().empty());
}

TEST_F(ConfigStoreTest, UnusableFileIsBackedUpAndDefaultsUsed) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string op;
    std::string text;  // the error's whole text
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"malformed", "{\"theme\": \"dark\",", "config.decode",
       "config.decode: settings.json is corrupt: ", "settings corrupted; using defaults"},
      {"wrong type", R"({"theme": 1})", "config.decode",
       R"(config.decode: settings.json is corrupt: key "theme": expected string, got number)",
       "settings corrupted; using defaults"},
      {"newer version", R"({"version": 3, "theme": "dark"})", "config.version",
       "config.version: settings version 3 is newer than 1",
       "settings from a newer version; using defaults"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The cases share a folder, and a backup from the previous one would break the count of
    // exactly one below.
    fs::remove_all(folder(), ec);
    writeFile(c.bytes);
    testing::RecordingLogger log;

    auto [store, err] = Store::Open(path(), log.logger);
    ASSERT_TRUE(store);
    // A hard assertion, because the next line dereferences the error found by AsError.
    ASSERT_THAT(err, testing::HasCode(apperr::codes::Validation, c.op));
    const base::Err cause = apperr::AsError(err)->Err;
    EXPECT_TRUE(cause);
    // A prefix test: the text for malformed JSON stops at the colon, before the parser's own
    // message.
    EXPECT_THAT(err.what(), ::testing::StartsWith(c.text));
    EXPECT_TRUE(store->Snapshot() == Default());
    // The unusable file itself stays as it was; the backup is a copy, not a rename.
    EXPECT_EQ(readFile(path()), c.bytes);

    auto backups = others();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(isBackupName(backups[0])) << backups[0];
    const std::string backup = folder() + "/" + backups[0];
    EXPECT_EQ(readFile(backup), c.bytes);
    EXPECT_EQ(modeOf(backup), 0600u);

    auto records = log.handler->Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Level, logging::Level::Warn);
    EXPECT_EQ(records[0].Message, c.warning);
    EXPECT_EQ(testing::AttrOf<std::string>(records[0], "path"), path());
    // The log carries the inner cause, not the wrapped error that Open returns.
    EXPECT_EQ(testing::AttrOf<base::Err>(records[0], "err"), cause);

    // The first save replaces the unusable file.
    auto reset = store->Reset();
    ASSERT_FALSE(reset.Err) << reset.Err.what();
    EXPECT_EQ(store->Revision(), 1u);
    EXPECT_EQ(readFile(path()), encoded(Default()));
  }
}

TEST_F(ConfigStoreTest, OldVersionIsMigratedAndWrittenAtOnce) {
  // The document needs both a migration and a repair. Open migrates, writes, then repairs, so the
  // two changes can be told apart: 500 files stays in the file while 50 is in force.
  writeFile(R"({"version": 0, "theme": "dark", "logging": {"maxFiles": 500}})");
  testing::RecordingLogger log;
  auto [store, err] = Store::Open(path(), log.logger);
  ASSERT_FALSE(err) << err.what();

  Settings inForce = store->Snapshot();
  EXPECT_EQ(inForce.Version, 1);
  EXPECT_EQ(inForce.Theme, "dark");
  EXPECT_EQ(inForce.Logging.MaxFiles, 50);
  // The write after a migration is not an update, so the count stays at 0.
  EXPECT_EQ(store->Revision(), 0u);

  // The migrated record is written as read; repairs wait for the next save.
  Settings written = Default();
  ASSERT_FALSE(FromJSON(readFile(path()), written));
  EXPECT_EQ(written.Version, 1);
  EXPECT_EQ(written.Theme, "dark");
  EXPECT_EQ(written.Logging.MaxFiles, 500);
  EXPECT_EQ(modeOf(path()), 0600u);

  auto records = log.handler->Records();
  // The repair of maxFiles is silent; the migration gives the only record.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Message, "settings migrated");
}

TEST_F(ConfigStoreTest, RepairsReachTheFileWithTheNextSave) {
  const std::string original = R"({"version": 1, "logging": {"maxFiles": 500}})";
  // The version is current, so nothing is migrated and Open has no cause to write.
  writeFile(original);
  auto [store, err] = Store::Open(path());
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(store->Snapshot().Logging.MaxFiles, 50);
  EXPECT_EQ(readFile(path()), original);

  // An edit that changes nothing still saves the record in force, which already holds the repaired
  // 50.
  ASSERT_FALSE(store->Update([](Settings&) { return base::Err(); }).Err);
  EXPECT_EQ(store->Revision(), 1u);
  Settings written = Default();
  ASSERT_FALSE(FromJSON(readFile(path()), written));
  EXPECT_EQ(written.Logging.MaxFiles, 50);
}

TEST_F(ConfigStoreTest, MigratedSettingsStayInForceWhenTheyCannotBeWritten) {
  const std::string original = R"({"version": 0, "theme": "dark", "mcp": {"port": 5000}})";
  writeFile(original);
  // Declared outside the block so that it outlives the limit; the checks and the later save need
  // normal writes.
  Opened opened;
  {
    // The limit starts after the original file was written, and reading is not affected by it. The
    // migrated document is longer than 16 bytes, so its write fails.
    FileSizeLimit full(16);
    opened = Store::Open(path());
  }
  EXPECT_THAT(opened.Err, testing::HasCode(apperr::codes::IO, "config.write"));

  Settings inForce = opened.Store->Snapshot();
  EXPECT_EQ(inForce.Version, 1);
  EXPECT_EQ(inForce.Theme, "dark");
  EXPECT_EQ(inForce.MCP.Port, 5000);
  EXPECT_EQ(readFile(path()), original);
  // The half-written temporary file has to be removed as part of the failure.
  EXPECT_TRUE(others().empty());

  // The next save keeps the user's settings.
  ASSERT_FALSE(opened.Store->Update([](Settings&) { return base::Err(); }).Err);
  Settings written = Default();
  ASSERT_FALSE(FromJSON(readFile(path()), written));
  EXPECT_EQ(written.Theme, "dark");
  EXPECT_EQ(written.MCP.Port, 5000);
}

TEST_F(ConfigStoreTest, FailedSaveKeepsTheOldFile) {
  struct Case {
    const char* name;
    std::string op;
    // An ASSERT inside this function returns from the function only, and the case would go on.
    std::function<void()> arrange;  // run before the save
    Store::Edit edit;
    rlim_t sizeLimit = 0;  // bytes a file may hold during the save; 0: no limit
  };
  const auto setTheme = [](Settings& s) {
    s.Theme = "light";
    return base::Err();
  };
  const std::vector<Case> cases = {
      {"disk full", "config.write", [] {}, setTheme, 16},
      {"not encodable", "config.encode", [] {},
       [](Settings& s) {
         // Validate lets NaN through, so this edit fails in the encoder, before a file is opened
         // for writing.
         s.Git.QueueWidth = std::numeric_limits<float>::quiet_NaN();
         return base::Err();
       }},
      // A folder cannot be replaced by a file; it must survive the attempt.
      {"rename refused", "config.rename",
       [this] {
         // rename cannot put a regular file over a directory, whatever the user's permissions, so
         // the save fails at its last step with the temporary file complete.
         ASSERT_TRUE(fs::remove(path()));
         ASSERT_TRUE(fs::create_directory(path()));
       },
       setTheme},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(folder(), ec);
    auto [store, err] = Store::Open(path());
    ASSERT_FALSE(err);
    // A first good save gives each case an old state to keep: "dark" at revision 1. The failing
    // edits must leave both unchanged.
    ASSERT_FALSE(store
                     ->Update([](Settings& s) {
                       s.Theme = "dark";
                       return base::Err();
                     })
                     .Err);
    c.arrange();
    // Asked after arrange, which may have turned the path into a folder; a folder has no text to
    // compare.
    const bool wasFolder = fs::is_directory(path());
    const std::string before = wasFolder ? "" : readFile(path());

    Updated updated;
    {
      // The limit covers the update alone and ends with the block, before the assertions read
      // files or print.
      std::optional<FileSizeLimit> full;
      if (c.sizeLimit) full.emplace(c.sizeLimit);
      updated = store->Update(c.edit);
    }
    // The code is left open because it varies: a record that cannot be encoded is a validation
    // error, the other two are I/O errors.
    ASSERT_THAT(updated.Err, testing::HasCode(::testing::_, c.op));
    EXPECT_TRUE(apperr::AsError(updated.Err)->Err);
    EXPECT_EQ(updated.Settings.Theme, "dark");
    EXPECT_EQ(store->Snapshot().Theme, "dark");
    EXPECT_EQ(store->Revision(), 1u);
    if (wasFolder) {
      EXPECT_TRUE(fs::is_directory(path()));
    } else {
      EXPECT_EQ(readFile(path()), before);
    }
    EXPECT_TRUE(others().empty());
  }
}

TEST_F(ConfigStoreTest, OpenRemovesTemporaryFilesOfACrashedSave) {
  writeFile(R"({"version": 1, "theme": "dark"})");
  // The names have to follow the pattern of the atomic write's temporary files, or the cleanup
  // would pass over both.
  const std::string crashed = folder() + "/.settings.json.tmp-0123456789abcdef";
  const std::string inProgress = folder() + "/.settings.json.tmp-fedcba9876543210";
  ASSERT_FALSE(base::WriteFileAtomic(crashed, "{\"theme\":"));
  ASSERT_FALSE(base::WriteFileAtomic(inProgress, "{\"theme\":"));
  // An hour is well past the 60 seconds after which a leftover counts as stale; the other file is
  // only moments old. The time is set last because writing would renew it.
  fs::last_write_time(crashed, fs::file_time_type::clock::now() - std::chrono::hours(1));

  auto [store, err] = Store::Open(path());
  ASSERT_FALSE(err) << err.what();
  EXPECT_EQ(store->Snapshot().Theme, "dark");
  // Another instance may be saving right now: a fresh one stays.
  EXPECT_EQ(others(), std::vector<std::string>{".settings.json.tmp-fedcba9876543210"});
}

TEST_F(ConfigStoreTest, FailedEditChangesNothing) {
  auto [store, err] = Store::Open(path());
  ASSERT_FALSE(err);
  const base::Err refused = base::New("refused");
  // The edit changes its record before it refuses, which shows that it works on a copy.
  auto updated = store->Update([&](Settings& s) {
    s.Theme = "dark";
    return refused;
  });
  // The edit's error comes back as it is, without a wrapping code or Op.
  EXPECT_EQ(updated.Err, refused);
  EXPECT_EQ(updated.Settings.Theme, "system");
  EXPECT_EQ(store->Snapshot().Theme, "system");
  EXPECT_EQ(store->Revision(), 0u);
  EXPECT_FALSE(fs::exists(path()));

  // A null edit becomes an empty function, and calling that would throw. Update checks for it
  // before taking the lock.
  updated = store->Update(nullptr);
  ASSERT_THAT(updated.Err,
              testing::HasCode(apperr::codes::Validation, "config.update", "nil update"));
  EXPECT_FALSE(apperr::AsError(updated.Err)->Err);
  EXPECT_EQ(store->Revision(), 0u);
}

TEST_F(ConfigStoreTest, SnapshotsAreIndependentCopies) {
  auto [store, err] = Store::Open(path());
  ASSERT_FALSE(err);
  ASSERT_FALSE(store
                   ->Update([](Settings& s) {
                     s.Git.OpenRepos = {"/a"};
                     // The arguments are unset here. Validate turns them into a present, empty
                     // list during the update, and the dereferences below depend on that.
                     s.AI.Profiles = {AgentProfile{"p", "P", "run", {}, "", {}}};
                     return base::Err();
                   })
                   .Err);
  Settings mine = store->Snapshot();
  // A list, a list nested in a profile and a map are changed in turn, since a shared container at
  // either depth would show in the next snapshot.
  mine.Git.OpenRepos.push_back("/b");
  mine.AI.Profiles[0].Args->push_back("-x");
  mine.Git.ForgeProviders["h"] = "github";

  Settings theirs = store->Snapshot();
  EXPECT_EQ(theirs.Git.OpenRepos, std::vector<std::string>{"/a"});
  EXPECT_TRUE(theirs.AI.Profiles[0].Args->empty());
  EXPECT_TRUE(theirs.Git.ForgeProviders.empty());
}

TEST_F(ConfigStoreTest, ConcurrentUpdatesAreAllApplied) {
  auto [store, err] = Store::Open(path());
  ASSERT_FALSE(err);
  constexpr int kWriters = 4;
  constexpr int kEach = 5;

  std::atomic<bool> done{false};
  std::atomic<bool> wentBack{false};
  std::thread reader([&] {
    uint64_t lastRev = 0;
    size_t lastRepos = 0;
    while (!done) {
      // The two calls lock separately, and an update may fall between them. Each value is
      // therefore compared with its own predecessor, not with the other one.
      const uint64_t rev = store->Revision();
      const size_t repos = store->Snapshot().Git.OpenRepos.size();
      if (rev < lastRev || repos < lastRepos) wentBack = true;
      lastRev = rev;
      lastRepos = repos;
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value because the loop changes it while the threads run.
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        // Each edit appends to what it is given. If two updates started from the same copy, one
        // append would be lost.
        auto updated = store->Update([&](Settings& s) {
          s.Git.OpenRepos.push_back("/repo-" + std::to_string(w) + "-" + std::to_string(i));
          return base::Err();
        });
        if (updated.Err) ++failures;
      }
    });
  }
  // The order matters: the reader loops until done is set, so joining it first would hang, and it
  // has to watch until the last writer has finished.
  for (auto& t : writers) t.join();
  done = true;
  reader.join();

  EXPECT_EQ(failures, 0);
  EXPECT_FALSE(wentBack);
  // Four writers with five updates each give 20 revisions and 20 repositories.
  EXPECT_EQ(store->Revision(), uint64_t{kWriters * kEach});
  Settings final = store->Snapshot();
  EXPECT_EQ(final.Git.OpenRepos.size(), size_t{kWriters * kEach});
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kEach; ++i) {
      // The size alone could hide a repeated entry in place of a lost one, so each name is looked
      // up.
      const std::string repo = "/repo-" + std::to_string(w) + "-" + std::to_string(i);
      EXPECT_NE(std::find(final.Git.OpenRepos.begin(), final.Git.OpenRepos.end(), repo),
                final.Git.OpenRepos.end())
          << repo;
    }
  }
  // The last write to reach the disk must be the one in force, which holds because the lock covers
  // both steps.
  EXPECT_EQ(readFile(path()), encoded(final));
}

}  // namespace
}  // namespace larkspire::config
