// The Git tab of the settings window on the view state: the rows that store
// at once (through the real settings store), the identity and signing forms
// against real repositories and the real Git service, and the executable
// test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "config/store.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "views/framework/command_watch_fixture.h"
#include "views/framework/git_app_fixture.h"

namespace larkspire::views {
namespace {

using testing::CountOf;

namespace L = locales;

// The screens' way to a real settings store, as the program's service is.
class GitStoreSettings : public service::SettingsAPI {
 public:
  explicit GitStoreSettings(std::shared_ptr<config::Store> store) : store_(std::move(store)) {}
  config::Settings Snapshot() const override { return store_->Snapshot(); }
  config::Updated Update(const Edit& edit) override { return store_->Update(edit); }
  config::Updated Reset() override { return store_->Reset(); }

 private:
  std::shared_ptr<config::Store> store_;
};

// A settings service whose every save fails.
class FailingSettings : public service::SettingsAPI {
 public:
  config::Settings Snapshot() const override { return config::Default(); }
  config::Updated Update(const Edit&) override {
    return {config::Default(), apperr::New(apperr::codes::IO, "settings.save", "disk full")};
  }
  config::Updated Reset() override { return Update({}); }
};

// What git itself reads from one configuration file.
std::string gitConfig(const std::string& dir, std::string_view scope, std::string_view key) {
  auto r = testing::RunGit(dir, {"config", std::string(scope), "--get", std::string(key)});
  return std::string(base::TrimSpace(r.Stdout));
}

class GitSettingsTest : public GitAppTest {
 protected:
  GitSettingsTest() {
    repo_.CommitFile("a.txt", "a\n", "base");
    other_.CommitFile("b.txt", "b\n", "base");
    // The first two commits of each repository name a different author.
    repo_.Git({"config", "user.name", "Ada Repo"});
    repo_.Git({"config", "user.email", "ada@repo.example"});
    other_.Git({"config", "user.name", "Bea Other"});
    other_.Git({"config", "user.email", "bea@other.example"});
    store_ = config::Store::Open(scratch_.Join("settings.json")).Store;
    remake();
  }

  // A fresh window over the store and the Git service.
  void remake() {
    service::Services services;
    services.Git = svc_.git;
    services.Settings = std::make_shared<GitStoreSettings>(store_);
    app_ = New(&host_, "1.0.0", false, true, services);
    recordCommands(*app_, ran_);
    host_.Drain();
  }

  testing::TempRepo repo_;
  testing::TempRepo other_;
  std::shared_ptr<config::Store> store_;
  std::vector<std::string> ran_;  // the watched commands that ran
};

// Each row of the tab stores its own key, with the field's range and the
// settings' repair, and leaves every other key as it was.
TEST_F(GitSettingsTest, EachRowStoresExactlyItsKey) {
  struct Case {
    const char* name;
    std::function<void(App&)> change;
    std::function<void(config::GitSettings&)> want;
  } cases[] = {
      {"pull: fast-forward only", [](App& a) { a.chooseGitPullMode(L::SettingsPullFFOnly()); },
       [](auto& g) { g.PullMode = "ff-only"; }},
      {"pull: rebase", [](App& a) { a.chooseGitPullMode(L::SettingsPullRebase()); },
       [](auto& g) { g.PullMode = "rebase"; }},
      {"pull: an unknown label is merge",
       [](App& a) {
         a.gitPullMode = "rebase";
         a.chooseGitPullMode("Octopus");
       },
       [](auto&) {}},
      {"untracked off", [](App& a) { a.setGitShowUntracked(false); },
       [](auto& g) { g.ShowUntracked = false; }},
      {"stage all by default", [](App& a) { a.setGitStageAllByDefault(true); },
       [](auto& g) { g.StageAllByDefault = true; }},
      {"auto-fetch 15.7 minutes", [](App& a) { a.setGitAutoFetchMinutes(15.7); },
       [](auto& g) { g.AutoFetchMinutes = 15; }},
      {"auto-fetch above the maximum", [](App& a) { a.setGitAutoFetchMinutes(250); },
       [](auto& g) { g.AutoFetchMinutes = 240; }},
      {"auto-fetch below zero is off", [](App& a) { a.setGitAutoFetchMinutes(-5); }, [](auto&) {}},
      {"push threshold above the maximum", [](App& a) { a.setGitPushLargeFileMB(1e12); },
       [](auto& g) { g.PushLargeFileMB = 2048; }},
      {"push threshold below the minimum", [](App& a) { a.setGitPushLargeFileMB(0); },
       [](auto& g) { g.PushLargeFileMB = 1; }},
      {"push threshold not a number keeps the value",
       [](App& a) { a.setGitPushLargeFileMB(std::nan("")); }, [](auto&) {}},
      {"default diff split", [](App& a) { a.chooseDefaultDiffLayout(L::WorkbenchDiffSplit()); },
       [](auto& g) { g.DiffSplit = true; }},
      {"default diff unified",
       [](App& a) {
         a.gitDiffSplit = true;
         a.chooseDefaultDiffLayout(L::WorkbenchDiffUnified());
       },
       [](auto&) {}},
      {"diff context above the maximum", [](App& a) { a.setGitDiffContext(25); },
       [](auto& g) { g.DiffContext = 20; }},
      {"diff context 0", [](App& a) { a.setGitDiffContext(0); },
       [](auto& g) { g.DiffContext = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_->Reset();
    remake();
    const uint64_t before = store_->Revision();
    c.change(*app_);
    config::Settings want = config::Default();
    c.want(want.Git);
    EXPECT_EQ(store_->Revision(), before + 1);
    EXPECT_EQ(store_->Snapshot(), want);
    // The window shows what was stored.
    EXPECT_EQ(app_->gitPullMode, want.Git.PullMode);
    EXPECT_EQ(app_->gitAutoFetchMinutes, want.Git.AutoFetchMinutes);
    EXPECT_EQ(app_->gitPushLargeFileMB, want.Git.PushLargeFileMB);
    EXPECT_EQ(app_->gitDiffContext, want.Git.DiffContext);
    EXPECT_EQ(app_->gitDiffSplit, want.Git.DiffSplit);
    EXPECT_TRUE(app_->errorMsg.empty());
  }
}

TEST(GitSettingsLabels, PullModesAndSigningFormats) {
  EXPECT_EQ(pullModeLabel("ff-only"), L::SettingsPullFFOnly());
  EXPECT_EQ(pullModeLabel("rebase"), L::SettingsPullRebase());
  EXPECT_EQ(pullModeLabel("octopus"), L::SettingsPullMerge());
  EXPECT_EQ(pullModeLabel(""), L::SettingsPullMerge());
  for (std::string mode : {"merge", "rebase", "ff-only"}) {
    EXPECT_EQ(pullModeValue(pullModeLabel(mode)), mode);
  }
  EXPECT_EQ(signingFormatLabel("ssh"), L::SettingsGitSigningSSH());
  EXPECT_EQ(signingFormatLabel("SSH"), L::SettingsGitSigningOpenPGP());
  EXPECT_EQ(signingFormatLabel("x509"), L::SettingsGitSigningOpenPGP());
}

TEST_F(GitSettingsTest, ANewIntervalRearmsTheAutoFetchWake) {
  open(repo_.Root());
  app_->autoFetchWakeArmed = true;  // a wake for the old interval
  ran_.clear();
  app_->setGitAutoFetchMinutes(30);
  EXPECT_FALSE(app_->autoFetchWakeArmed);
  EXPECT_EQ(CountOf(ran_, "ArmAutoFetchWake"), 1);
  ran_.clear();
  app_->setGitAutoFetchMinutes(0);  // off: nothing to plan
  EXPECT_EQ(CountOf(ran_, "ArmAutoFetchWake"), 0);
  EXPECT_EQ(store_->Snapshot().Git.AutoFetchMinutes, 0);
}

TEST_F(GitSettingsTest, HidingUntrackedRebuildsTheListWithoutAStatusRead) {
  repo_.Write("new.txt", "n\n");
  open(repo_.Root());
  auto listed = [&] {
    return std::ranges::any_of(app_->gitRows,
                               [](const workbenchRow& r) { return r.Path == "new.txt"; });
  };
  ASSERT_TRUE(listed());
  const long reads = CountOf(host_.tasks, "git.status");
  app_->setGitShowUntracked(false);
  EXPECT_FALSE(listed());
  EXPECT_EQ(CountOf(host_.tasks, "git.status"), reads);
  EXPECT_FALSE(store_->Snapshot().Git.ShowUntracked);
}

TEST_F(GitSettingsTest, SaveGitSettingsStoresTheTrimmedPathAndEverySaveRefillsIt) {
  app_->gitBinary = "  /opt/git/bin/git \n";
  app_->gitDiffContext = 9;
  app_->saveGitSettings();
  EXPECT_EQ(store_->Snapshot().Git.Binary, "/opt/git/bin/git");
  EXPECT_EQ(store_->Snapshot().Git.DiffContext, 9);
  EXPECT_EQ(app_->toastMsg, L::SettingsGitSaved());
  // A path typed but not saved gives way to the stored one at the next save.
  app_->gitBinary = "/typed/but/not/saved";
  app_->setGitStageAllByDefault(true);
  EXPECT_EQ(app_->gitBinary, "/opt/git/bin/git");
  EXPECT_EQ(store_->Snapshot().Git.Binary, "/opt/git/bin/git");
}

TEST_F(GitSettingsTest, AFailedSaveKeepsTheEditAndSaysSo) {
  service::Services services;
  services.Settings = std::make_shared<FailingSettings>();
  app_ = New(&host_, "1.0.0", false, true, services);
  app_->setGitDiffContext(7);
  EXPECT_EQ(app_->gitDiffContext, 7);
  EXPECT_EQ(app_->toastMsg, L::ToastSettingsFailed());
  EXPECT_EQ(app_->errorCode, "io");
  app_->toastMsg.clear();
  app_->saveGitSettings();
  EXPECT_EQ(app_->toastMsg, L::ToastSettingsFailed()) << "no success toast";
}

// ---- the executable test ------------------------------------------------------

// A typed path is tested as typed: one that is no git says so and leaves the
// field and the settings as they were; a blank one searches, and what the
// search finds is put in and stored.
TEST_F(GitSettingsTest, TestingATypedPathTestsThatPath) {
  const auto found = svc_.git->DetectBinary(base::Context::Background(), "").value();
  ASSERT_FALSE(base::WriteFileAtomic(scratch_.Join("not-git"), "#!/bin/sh\nexit 0\n"));
  store_->Update([](config::Settings& s) {
    s.Git.Binary = "/opt/stored/git";
    return base::Err();
  });
  for (const std::string& typed :
       std::vector<std::string>{"/nonexistent/git", " " + scratch_.Join("not-git")}) {
    SCOPED_TRACE(typed);
    app_->gitBinary = typed;
    app_->testGitBinary();
    app_->testGitBinary();  // pressed again while it runs
    EXPECT_TRUE(app_->gitBinaryTesting);
    EXPECT_TRUE(app_->gitBinaryProbe.empty());
    host_.Drain();
    EXPECT_FALSE(app_->gitBinaryTesting);
    EXPECT_FALSE(app_->gitBinaryProbeOK);
    EXPECT_EQ(app_->gitBinaryProbe,
              L::SettingsGitBinaryNotFound(std::string(base::TrimSpace(typed))));
    EXPECT_EQ(app_->errorCode, "git_missing");
    EXPECT_EQ(app_->gitBinary, typed);
    EXPECT_EQ(store_->Snapshot().Git.Binary, "/opt/stored/git");
  }
  for (const std::string& typed : std::vector<std::string>{"   ", found.Path}) {
    SCOPED_TRACE(typed);
    app_->gitBinary = typed;
    app_->testGitBinary();
    host_.Drain();
    EXPECT_TRUE(app_->gitBinaryProbeOK);
    EXPECT_EQ(app_->gitBinaryProbe, L::SettingsGitBinaryOK(found.Path, found.Version));
    EXPECT_EQ(app_->gitBinary, found.Path);
    EXPECT_EQ(store_->Snapshot().Git.Binary, found.Path);
  }
  EXPECT_EQ(CountOf(host_.tasks, "git.detect"), 4);
}

// ---- identity -------------------------------------------------------------------

TEST_F(GitSettingsTest, OpeningTheSettingsLoadsTheShownRepositorysIdentity) {
  open(repo_.Root());
  app_->Preferences();
  EXPECT_TRUE(app_->gitIdentityBusy);
  EXPECT_TRUE(app_->gitSigningBusy);
  host_.Drain();
  EXPECT_FALSE(app_->gitIdentityBusy);
  EXPECT_TRUE(app_->gitIdentityLoaded);
  EXPECT_EQ(app_->gitIdentityName, "Ada Repo");
  EXPECT_EQ(app_->gitIdentityEmail, "ada@repo.example");
  EXPECT_FALSE(app_->gitSigningBusy);
  EXPECT_TRUE(app_->gitSigningLoaded);
  EXPECT_EQ(app_->gitSigningFormat, "openpgp");
}

// Every repository shown fills the identity form, and the signing form while
// the settings window is open (opening the window loads both).
TEST_F(GitSettingsTest, AShownRepositoryFillsTheForms) {
  open(repo_.Root());
  for (bool settingsOpen : {false, true}) {
    SCOPED_TRACE(settingsOpen);
    app_->resetGitConfigForms();
    app_->settingsOpen = settingsOpen;
    app_->repoEvents.publishShown(app_->gitRepo->ID);
    host_.Drain();
    EXPECT_TRUE(app_->gitIdentityLoaded);
    EXPECT_EQ(app_->gitIdentityName, "Ada Repo");
    EXPECT_EQ(app_->gitSigningLoaded, settingsOpen);
  }
}

TEST_F(GitSettingsTest, IdentityIsSavedToTheRepositoryOrGlobally) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv("HOME", home.Path().c_str());
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", home.Join(".config").c_str());
  open(repo_.Root());
  app_->gitIdentityGlobal = false;
  app_->gitIdentityName = "  Cy Local \t";
  app_->gitIdentityEmail = " cy@local.example ";
  app_->saveGitIdentity();
  EXPECT_TRUE(app_->gitIdentitySaveBusy);
  host_.Drain();
  EXPECT_FALSE(app_->gitIdentitySaveBusy);
  EXPECT_EQ(app_->toastMsg, L::SettingsIdentitySaved());
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.name"), "Cy Local");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.email"), "cy@local.example");
  EXPECT_EQ(gitConfig(repo_.Root(), "--global", "user.name"), "");

  app_->gitIdentityGlobal = true;
  app_->gitIdentityName = "Di Global";
  app_->gitIdentityEmail = "di@global.example";
  app_->saveGitIdentity();
  host_.Drain();
  EXPECT_EQ(gitConfig(repo_.Root(), "--global", "user.name"), "Di Global");
  EXPECT_EQ(gitConfig(repo_.Root(), "--global", "user.email"), "di@global.example");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.name"), "Cy Local") << "left alone";
  EXPECT_EQ(app_->gitIdentityName, "Di Global") << "the inputs keep what was typed";
}

TEST_F(GitSettingsTest, AnInvalidIdentityIsRefusedByTheServiceInTheBanner) {
  open(repo_.Root());
  app_->gitIdentityGlobal = false;
  app_->gitIdentityName = "--upload-pack=evil";
  app_->gitIdentityEmail = "x@example.com";
  app_->saveGitIdentity();
  host_.Drain();
  EXPECT_EQ(app_->errorCode, "validation");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.name"), "Ada Repo");
}

TEST_F(GitSettingsTest, SaveIdentityNeedsBothInputsAndNoLoad) {
  struct Case {
    const char* name;
    const char* email;
    bool loading;
    bool enabled;
  } cases[] = {
      {"Ada", "ada@example.com", false, true},
      {"  ", "ada@example.com", false, false},
      {"Ada", "\t\n", false, false},
      {"Ada", "ada@example.com", true, false},
  };
  for (const auto& c : cases) {
    app_->gitIdentityName = c.name;
    app_->gitIdentityEmail = c.email;
    app_->gitIdentityBusy = c.loading;
    EXPECT_EQ(app_->gitIdentitySaveEnabled(), c.enabled) << c.name << "|" << c.email;
  }
}

// A load that finds its repository gone lands nowhere, and never leaves the
// form disabled.
TEST_F(GitSettingsTest, LoadsRacingASwitchShowOnlyTheShownRepository) {
  open(repo_.Root());
  app_->Preferences();  // loads of the first repository wait
  app_->openRepo(other_.Root());
  host_.Drain();
  EXPECT_EQ(app_->gitRepo->Root, base::EvalSymlinks(other_.Root()).value());
  EXPECT_EQ(app_->gitIdentityName, "Bea Other");
  EXPECT_FALSE(app_->gitIdentityBusy);
  EXPECT_FALSE(app_->gitSigningBusy);
  EXPECT_TRUE(app_->gitSigningLoaded);

  // Back to the remembered first one: its own identity, not the other's.
  app_->Preferences();
  app_->openRepo(repo_.Root());
  host_.Drain();
  EXPECT_EQ(app_->gitIdentityName, "Ada Repo");
  EXPECT_TRUE(app_->gitIdentityLoaded);
  EXPECT_FALSE(app_->gitIdentityBusy);
  EXPECT_FALSE(app_->gitSigningBusy);
}

TEST_F(GitSettingsTest, ADroppedLoadClearsItsBusyFlag) {
  open(repo_.Root());
  app_->Preferences();
  app_->gitRepo->ID = "/somewhere/else";  // the shown repository changed meanwhile
  app_->gitIdentityName = "typed";
  host_.Drain();
  EXPECT_FALSE(app_->gitIdentityBusy);
  EXPECT_FALSE(app_->gitSigningBusy);
  EXPECT_EQ(app_->gitIdentityName, "typed") << "the result is dropped";

  // Closing the repository empties both forms, loads running or not.
  open(other_.Root());
  app_->Preferences();
  app_->closeRepo();
  host_.Drain();
  EXPECT_FALSE(app_->gitIdentityBusy);
  EXPECT_FALSE(app_->gitSigningBusy);
  EXPECT_FALSE(app_->gitIdentityLoaded);
  EXPECT_FALSE(app_->gitSigningLoaded);
  EXPECT_TRUE(app_->gitIdentityName.empty());
  EXPECT_TRUE(app_->errorMsg.empty());
}

TEST_F(GitSettingsTest, NothingLoadsWhileARepositoryOpens) {
  app_->openRepo(repo_.Root());  // the open's completion waits
  app_->Preferences();
  EXPECT_FALSE(app_->gitIdentityBusy);
  host_.Drain();  // the finished open loads both forms itself
  EXPECT_EQ(app_->gitIdentityName, "Ada Repo");
  EXPECT_TRUE(app_->gitSigningLoaded);
  EXPECT_TRUE(app_->errorMsg.empty());
}

// ---- signing ----------------------------------------------------------------------

TEST_F(GitSettingsTest, SigningWithoutAKeyIsRefusedBeforeGit) {
  open(repo_.Root());
  app_->gitSigningEnabled = true;
  app_->gitSigningKeyPath = "   ";
  app_->saveGitSigning();
  EXPECT_EQ(app_->gitSigningError, L::SettingsGitSigningKeyRequired());
  EXPECT_EQ(CountOf(host_.tasks, "git.signing.save"), 0);
  EXPECT_TRUE(app_->errorMsg.empty()) << "the group shows it, not the banner";
  // Another format clears the line and stores nothing.
  const uint64_t rev = store_->Revision();
  app_->chooseGitSigningFormat(L::SettingsGitSigningSSH());
  EXPECT_TRUE(app_->gitSigningError.empty());
  EXPECT_EQ(app_->gitSigningFormat, "ssh");
  EXPECT_EQ(store_->Revision(), rev);
}

TEST_F(GitSettingsTest, SigningIsSavedToGitAndTheFormatToTheSettings) {
  open(repo_.Root());
  testing::TempDir keys;
  const std::string key = keys.Join("id_ed25519.pub");
  std::ofstream(key) << "ssh-ed25519 AAAA test\n";  // outside the repository
  app_->chooseGitSigningFormat(L::SettingsGitSigningSSH());
  app_->setGitSigningKeyPath(key);
  app_->gitSigningEnabled = true;
  app_->saveGitSigning();
  EXPECT_TRUE(app_->gitSigningSaveBusy);
  host_.Drain();
  EXPECT_FALSE(app_->gitSigningSaveBusy);
  EXPECT_TRUE(app_->gitSigningError.empty()) << app_->gitSigningError;
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "gpg.format"), "ssh");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.signingkey"), key);
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "commit.gpgsign"), "true");
  EXPECT_EQ(store_->Snapshot().Git.SigningFormat, "ssh");
  EXPECT_EQ(app_->gitSigningKeyPath, key);
  EXPECT_EQ(app_->toastMsg, L::SettingsGitSigningSaved());

  // A key inside the repository is refused, on the group's line only.
  repo_.Write("inside.pub", "");
  app_->setGitSigningKeyPath(repo_.Path("inside.pub"));
  app_->saveGitSigning();
  host_.Drain();
  EXPECT_EQ(app_->gitSigningError, L::ErrorsGitSigningKeyOutside());
  EXPECT_TRUE(app_->errorMsg.empty());
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.signingkey"), key);
}

TEST_F(GitSettingsTest, SigningSavedGloballyLeavesTheRepositoryAlone) {
  testing::TempDir home;
  testing::ScopedEnv homeEnv("HOME", home.Path().c_str());
  testing::ScopedEnv xdg("XDG_CONFIG_HOME", home.Join(".config").c_str());
  open(repo_.Root());
  app_->gitSigningGlobal = true;
  app_->gitSigningKeyPath = "3AA5C34371567BD2";
  app_->gitSigningEnabled = false;
  app_->saveGitSigning();
  host_.Drain();
  EXPECT_EQ(gitConfig(repo_.Root(), "--global", "user.signingkey"), "3AA5C34371567BD2");
  EXPECT_EQ(gitConfig(repo_.Root(), "--global", "gpg.format"), "openpgp");
  EXPECT_EQ(gitConfig(repo_.Root(), "--local", "user.signingkey"), "");
}

TEST_F(GitSettingsTest, AnUnknownStoredSigningFormatLoadsAsOpenPGP) {
  repo_.Git({"config", "gpg.format", "x509"});
  repo_.Git({"config", "user.signingkey", "ABCDEF"});
  repo_.Git({"config", "commit.gpgsign", "true"});
  open(repo_.Root());
  app_->gitSigningFormat = "ssh";
  app_->loadGitSigning();
  host_.Drain();
  EXPECT_EQ(app_->gitSigningFormat, "openpgp");
  EXPECT_EQ(app_->gitSigningKeyPath, "ABCDEF");
  EXPECT_TRUE(app_->gitSigningEnabled);
}

TEST_F(GitSettingsTest, TheRemoteRowShowsTheFirstRemoteWithoutCredentials) {
  EXPECT_EQ(app_->gitRemoteSummary(), "") << "no row without remotes";
  app_->gitRemotes = {{"origin", "https://user:secret@example.com/r.git", ""},
                      {"backup", "/srv/r.git", ""}};
  const std::string row = app_->gitRemoteSummary();
  EXPECT_TRUE(row.starts_with("origin · https://")) << row;
  EXPECT_EQ(row.find("secret"), std::string::npos) << row;
}

}  // namespace
}  // namespace larkspire::views
