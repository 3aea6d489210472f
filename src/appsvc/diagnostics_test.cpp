#include "appsvc/diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "apperr/error.h"
#include "base/file.h"
#include "model/json_codec.h"
#include "store/db.h"
#include "testing/fake_exec.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/zip_reader.h"
#include "version/target.h"

namespace larkspire::appsvc {
namespace {

// A diagnostics service over a real settings file, database and log folder
// in a temporary folder.
class DiagnosticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paths_.Home = dir_.Path();
    paths_.UserData = dir_.Join("data");
    paths_.Logs = dir_.Join("logs");
    paths_.Cache = dir_.Join("cache");
    paths_.Temp = dir_.Join("tmp");
    paths_.Resources = dir_.Join("res");
    paths_.Desktop = dir_.Join("Desktop");
    paths_.Documents = dir_.Join("Documents");
    auto cfg = config::Store::Open(paths_.File("settings.json"));
    ASSERT_EQ(cfg.Err, nullptr);
    cfg_ = cfg.Store;
    ASSERT_OK_AND_ASSIGN(auto db, store::DB::Open(ctx_, paths_.File("larkspire.db")));
    db_ = db;
    ASSERT_OK_AND_ASSIGN(auto logs, logging::Setup(paths_.Logs, logging::Level::Info, 0, 0, false));
    logs_.emplace(logs);
  }

  Diagnostics make(std::string appVersion = "1.2.3", version::Info build = {"0.9.0", "abc", ""}) {
    return Diagnostics({.Paths = paths_,
                        .Logs = *logs_,
                        .Config = cfg_,
                        .DB = db_,
                        .Version = std::move(build),
                        .AppVersion = std::move(appVersion),
                        .Locale = [] { return std::string("zh-Hans"); },
                        .Region = [] { return std::string("CN"); },
                        .OpenFolder =
                            [this](const std::string& folder) {
                              opened_.push_back(folder);
                              return base::Err{};
                            }});
  }

  base::Context ctx_ = base::Context::Background();
  larkspire::testing::TempDir dir_;
  platform::Paths paths_;
  std::shared_ptr<config::Store> cfg_;
  std::shared_ptr<store::DB> db_;
  std::optional<logging::Logger> logs_;
  std::vector<std::string> opened_;
};

TEST_F(DiagnosticsTest, SummaryNamesTheBuildTargetAndTheSixFolders) {
  ASSERT_OK_AND_ASSIGN(auto info, make().Info(ctx_));
  EXPECT_EQ(info.AppVersion, "1.2.3");
  EXPECT_EQ(info.Commit, "abc");
  EXPECT_EQ(info.OS, version::TargetOS);
  EXPECT_EQ(info.Arch, version::TargetArch);
  EXPECT_EQ(info.OS, "linux");
  EXPECT_EQ(info.Locale, "zh-Hans");
  EXPECT_EQ(info.Region, "CN");
  EXPECT_EQ(info.ConfigVersion, config::CurrentVersion);
  EXPECT_GT(info.SchemaVersion, 0);
  EXPECT_GT(info.DatabaseSize, 0);
  EXPECT_FALSE(info.LogFiles.empty());
  std::vector<std::string> keys;
  for (const auto& [key, folder] : info.Paths) {
    keys.push_back(key);
    EXPECT_NE(folder, paths_.Desktop);
    EXPECT_NE(folder, paths_.Documents);
  }
  EXPECT_EQ(keys,
            (std::vector<std::string>{"cache", "home", "logs", "resources", "temp", "userData"}));

  // An empty application version falls back to the build's; no commit and no
  // build date leave their keys out of the JSON form.
  auto bare = make("", {"0.9.0", "", ""}).Info(ctx_);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->AppVersion, "0.9.0");
  model::Json json = *bare;
  EXPECT_FALSE(json.contains("commit"));
  EXPECT_FALSE(json.contains("buildDate"));
  EXPECT_EQ(json["os"], "linux");
}

TEST_F(DiagnosticsTest, ClosedDatabaseGivesNoSummaryAndNoArchive) {
  auto diag = make();
  ASSERT_FALSE(db_->Close());
  EXPECT_FALSE(diag.Info(ctx_));
  EXPECT_FALSE(diag.Export(ctx_));
  EXPECT_FALSE(std::filesystem::exists(diag.ExportDir()));
}

TEST_F(DiagnosticsTest, PathCheckComparesWithTheLoginShell) {
  larkspire::testing::ScopedEnv path("PATH", "/usr/bin:/bin");
  {
    larkspire::testing::ScopedEnv shell(
        "SHELL", larkspire::testing::FakeExecutable(dir_.Path(), "login-sh",
                                                    "printf '/opt/x/bin:/usr/bin:/opt/x/bin'")
                     .c_str());
    auto checked = make().PathCheck(ctx_);
    ASSERT_EQ(checked.Err, nullptr) << checked.Err.what();
    EXPECT_TRUE(checked.Check.Supported);
    EXPECT_EQ(checked.Check.AppPath, "/usr/bin:/bin");
    EXPECT_EQ(checked.Check.LoginPath, "/opt/x/bin:/usr/bin:/opt/x/bin");
    EXPECT_EQ(checked.Check.Missing, std::vector<std::string>{"/opt/x/bin"});
  }
  {
    // A failed probe still shows the program's own path.
    larkspire::testing::ScopedEnv shell(
        "SHELL", larkspire::testing::FakeExecutable(dir_.Path(), "broken-sh", "exit 2").c_str());
    auto checked = make().PathCheck(ctx_);
    auto e = apperr::AsError(checked.Err);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Code, apperr::codes::IO);
    EXPECT_EQ(e->Op, "diagnostics.path");
    EXPECT_TRUE(checked.Check.Supported);
    EXPECT_EQ(checked.Check.AppPath, "/usr/bin:/bin");
    EXPECT_TRUE(checked.Check.LoginPath.empty());
  }
}

TEST_F(DiagnosticsTest, ExportWritesTheArchiveAndLogsItsPath) {
  auto diag = make();
  ASSERT_OK_AND_ASSIGN(auto path, diag.Export(ctx_));
  EXPECT_EQ(base::DirName(path), paths_.File("exports/logs"));
  auto bytes = base::ReadFile(path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, 2), "PK");

  auto files = logs_->Files();
  ASSERT_TRUE(files && !files->empty());
  auto lines = logs_->Tail(files->front().Name, 5);
  ASSERT_TRUE(lines);
  ASSERT_FALSE(lines->empty());
  auto last = model::Json::parse(lines->back());
  EXPECT_EQ(last["msg"], "diagnostics exported");
  EXPECT_EQ(last["path"], path);
}

TEST_F(DiagnosticsTest, ArchiveHoldsNoPlantedSecret) {
  auto updated = cfg_->Update([](config::Settings& s) {
    s.AI.Command = "agent";
    s.AI.Args = std::vector<std::string>{"--api-key", "sk-live-4f8a9b", "--model=fast"};
    s.AI.Profiles.push_back({.ID = "p1",
                             .Name = "Helper",
                             .Command = "helper",
                             .Args = std::vector<std::string>{"--auth", "hx-77secret"},
                             .Model = "",
                             .EnvKeys = {"HELPER_TOKEN"}});
    s.Git.OpenRepos = {"/work/repo"};
    s.Git.ExternalEditor = "subl --key ed-k3y";
    return base::Err();
  });
  ASSERT_EQ(updated.Err, nullptr) << updated.Err.what();
  logs_->Info("fetch completed", "remote", "file://user:s3cretPW@host/x");
  ASSERT_FALSE(
      base::WriteFileAtomic(paths_.Logs + "/app-old.log",
                            R"({"level":"INFO","msg":"push","remote":"https://bob:old@pw@host/r"})"
                            "\n",
                            0600));
  ASSERT_FALSE(base::WriteFileAtomic(paths_.Logs + "/panic.log",
                                     "Panic: GET /user Authorization: token "
                                     "ghp_0123456789abcdefghijABCDEFGHIJ012345\n",
                                     0600));

  ASSERT_OK_AND_ASSIGN(auto path, make().Export(ctx_));
  auto entries = larkspire::testing::ReadZip(path);
  std::map<std::string, std::string> byName(entries.begin(), entries.end());
  ASSERT_TRUE(byName.contains("settings.json") && byName.contains("panic.log") &&
              byName.contains("app-old.log"));
  for (const auto& [name, data] : entries) {
    for (std::string secret : {"sk-live-4f8a9b", "hx-77secret", "s3cretPW", "old@pw", "pw@host",
                               "ghp_0123456789abcdefghij", "ed-k3y"}) {
      EXPECT_EQ(data.find(secret), std::string::npos) << name << " holds " << secret;
    }
  }
  auto settings = model::Json::parse(byName["settings.json"]);
  EXPECT_EQ(settings["ai"]["command"], "agent");
  EXPECT_EQ(settings["ai"]["args"], model::Json::parse(R"(["***", "***", "***"])"));
  EXPECT_EQ(settings["ai"]["profiles"][0]["args"], model::Json::parse(R"(["***", "***"])"));
  EXPECT_EQ(settings["ai"]["profiles"][0]["envKeys"][0], "HELPER_TOKEN");
  EXPECT_EQ(settings["git"]["openRepos"][0], "/work/repo");
  EXPECT_EQ(settings["git"]["externalEditor"], "subl *** ***");
  // The settings in force are not touched by the export.
  EXPECT_EQ(cfg_->Snapshot().AI.Args->at(1), "sk-live-4f8a9b");
  EXPECT_EQ(byName["README.txt"], kDiagnosticsReadme);
}

TEST_F(DiagnosticsTest, BackupsNotesAndFolders) {
  auto diag = make();
  ASSERT_OK_AND_ASSIGN(auto backup, diag.Backup(ctx_));
  EXPECT_EQ(base::DirName(backup.Path), paths_.File("backups"));
  auto backups = diag.Backups();
  ASSERT_TRUE(backups);
  ASSERT_EQ(backups->size(), 1u);
  EXPECT_EQ(backups->front().Path, backup.Path);
  EXPECT_FALSE(diag.Vacuum(ctx_));

  ASSERT_TRUE(db_->CreateNote(ctx_, "a", ""));
  ASSERT_TRUE(db_->CreateNote(ctx_, "b", ""));
  EXPECT_EQ(diag.ClearNotes(ctx_).value_or(-1), 2);
  EXPECT_EQ(db_->NoteCount(ctx_).value_or(-1), 0);

  EXPECT_FALSE(diag.OpenDataFolder());
  EXPECT_FALSE(diag.OpenLogFolder());
  EXPECT_EQ(opened_, (std::vector<std::string>{paths_.UserData, paths_.Logs}));
}

}  // namespace
}  // namespace larkspire::appsvc
