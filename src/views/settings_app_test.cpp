// The settings window with the whole window: the language control the
// chrome keeps, the working copies the window refills from every stored
// snapshot (the login item, the key combination, the Git tab's values), the
// reset reaching the workbench's column, the toast the main window's frame
// shares, and the Git tab's rows whose values other features keep, its
// loads racing the repositories feature's switches and closes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "apperr/error.h"
#include "base/file.h"
#include "base/path.h"
#include "locales/catalog_gen.h"
#include "testing/test_helpers.h"
#include "views/frame.h"
#include "views/git_app_fixture.h"
#include "views/request_watch_fixture.h"
#include "views/settings/git_settings_fixture.h"
#include "views/settings/settings_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

using config::Settings;
using testing::CountOf;

namespace L = locales;

// The whole window over the services given, as the program opens it.
struct SettingsInWindow {
  using Record = App;
  using GitTest = GitAppTest;
  static std::unique_ptr<App> make(Host* host, service::Services services) {
    return New(host, "1.0.0", false, true, std::move(services));
  }
};

using SettingsFile = SettingsFileOn<SettingsInWindow>;

TEST_F(SettingsFile, TheLanguageControlWritesExactlyItsKey) {
  const Row rows[] = {
      {"language", [](App& a) { a.setLanguage("zh-Hans"); },
       [](Settings& s) { s.Language = "zh-Hans"; }},
      {"language trimmed", [](App& a) { a.setLanguage(" en\t"); },
       [](Settings& s) { s.Language = "en"; }},
  };
  expectEachWritesOnlyItsKey(rows);
}

TEST_F(SettingsFile, SavedValuesReachTheRunningProgram) {
  UpdatesProbe* updates = nullptr;
  service::Services services;
  auto probe = std::make_shared<UpdatesProbe>();
  updates = probe.get();
  services.Updates = probe;
  auto app = open(services);

  app->setTheme("purple");
  EXPECT_EQ(host.themes, std::vector<std::string>{"system"});  // the saved, repaired value
  app->setLogMaxSizeMB(500);
  ASSERT_EQ(host.loggings.size(), 1u);
  EXPECT_EQ(host.loggings[0].MaxSizeMB, 100);
  app->setLanguage("zh-Hans");
  EXPECT_EQ(host.setLocales, std::vector<std::string>{"zh-Hans"});
  app->setAutoCheckUpdates(false);
  EXPECT_EQ(updates->autoCheck, false);

  app->shortcutDraft = " Ctrl+Alt+L ";
  app->submitShortcut();
  EXPECT_EQ(host.shortcuts.back(), (std::pair<std::string, bool>{"Ctrl+Alt+L", true}));
  EXPECT_EQ(app->toastMsg(), locales::ToastShortcutOK());
  EXPECT_EQ(app->toastType(), "");
  EXPECT_EQ(app->shortcutDraft, "Ctrl+Alt+L");

  // A desktop that cannot grab keys: a failure toast says so, the setting
  // stays.
  host.shortcutErr = apperr::New("shortcut", "shortcuts.register", "no global shortcut facility");
  for (auto apply :
       {+[](App& a) { a.setGlobalShortcutEnabled(true); }, +[](App& a) { a.submitShortcut(); }}) {
    app->clearToast();
    apply(*app);
    EXPECT_EQ(app->toastMsg(), locales::ToastShortcutFailed());
    EXPECT_EQ(app->toastType(), "error");
    EXPECT_EQ(app->errorMsg(), "");
    EXPECT_TRUE(onDisk().General.GlobalShortcutEnabled);
  }
}

TEST_F(SettingsFile, ALoginItemThatCannotBeChangedIsNotStored) {
  auto app = open();
  host.loginErr = base::New("autostart folder is read-only");
  app->setOpenAtLogin(true);
  EXPECT_FALSE(app->launchAtLogin);
  EXPECT_FALSE(onDisk().General.OpenAtLogin);
  EXPECT_NE(app->errorMsg(), "");
  EXPECT_FALSE(host.loginItem);

  host.loginErr = nullptr;
  app->setOpenAtLogin(true);
  EXPECT_TRUE(host.loginItem);
  EXPECT_TRUE(app->launchAtLogin);
  EXPECT_TRUE(onDisk().General.OpenAtLogin);
}

TEST_F(SettingsFile, AFailedSaveShowsTheStoredValueAgain) {
  // A folder where the file belongs: every save fails at its rename, even
  // for a user the file modes would not stop.
  ASSERT_FALSE(base::MkdirAll(path(), 0700));
  auto app = open();
  app->shortcutDraft = "Ctrl+Alt+K";  // typed, not submitted
  app->setTheme("dark");
  EXPECT_EQ(app->settings().Theme, "system");
  EXPECT_EQ(app->toastMsg(), locales::ToastSettingsFailed());
  EXPECT_NE(app->errorMsg(), "");
  EXPECT_TRUE(host.themes.empty());  // nothing applied

  app->clearToast();
  app->setLogLevel("debug");
  EXPECT_EQ(app->settings().Logging.Level, "info");
  EXPECT_TRUE(host.loggings.empty());
  app->setGlobalShortcutEnabled(true);
  EXPECT_FALSE(app->settings().General.GlobalShortcutEnabled);
  EXPECT_TRUE(host.shortcuts.empty());
  EXPECT_EQ(app->toastMsg(), locales::ToastSettingsFailed());
  EXPECT_EQ(app->shortcutDraft, "Ctrl+Alt+K");
}

TEST_F(SettingsFile, ResetPutsTheDefaultsInForceEverywhere) {
  ASSERT_FALSE(
      base::WriteFileAtomic(path(),
                            R"({"version":1,"theme":"dark","language":"zh-Hans","motion":"off",
          "logging":{"level":"debug","maxSizeMB":50},
          "general":{"openAtLogin":true,"globalShortcut":"Ctrl+Alt+L"},
          "updates":{"autoCheck":false},"git":{"queueWidth":500}})",
                            0600));
  service::Services services;
  auto updates = std::make_shared<UpdatesProbe>();
  services.Updates = updates;
  auto app = open(services);
  host.loginItem = true;
  app->shortcutDraft = "typed";
  app->workbenchWidth = 500;
  app->ShowError("an earlier failure");
  app->resetSettings();

  EXPECT_EQ(onDisk(), config::Default());
  EXPECT_EQ(app->settings(), config::Default());
  EXPECT_FALSE(app->launchAtLogin);
  EXPECT_EQ(app->shortcutDraft, "CmdOrCtrl+Shift+O");
  EXPECT_EQ(app->errorMsg(), "");
  EXPECT_EQ(app->workbenchWidth, 300);
  EXPECT_EQ(app->mcpPortDraft, 47123);
  EXPECT_EQ(host.themes.back(), "system");
  EXPECT_EQ(host.setLocales.back(), "");
  EXPECT_EQ(host.loggings.back(), config::Default().Logging);
  EXPECT_EQ(host.shortcuts.back(), (std::pair<std::string, bool>{"CmdOrCtrl+Shift+O", false}));
  // What the switches now show is what the program does.
  EXPECT_FALSE(host.loginItem);
  EXPECT_EQ(updates->autoCheck, true);
  EXPECT_EQ(updates->autoDownload, false);
}

TEST(SettingsScreen, EachWindowShowsAToastOnceWhicheverTookIt) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->settingsOpen = true;
  app->ShowToast("Backup created");
  // The settings window's frame may come first: it hands the toast over.
  EXPECT_EQ(beginSettingsFrame(*app).toast, "Backup created");
  EXPECT_EQ(app->toastMsg(), "");
  EXPECT_FALSE(beginSettingsFrame(*app).toast);
  auto main = beginFrame(*app, {1300}, {});
  ASSERT_TRUE(main.toast);
  EXPECT_EQ(main.toast->Message, "Backup created");
  EXPECT_FALSE(beginFrame(*app, {1300}, {}).toast);

  // The main window first, with an action: the settings window gets the text.
  int undone = 0;
  app->ShowToast(Toast{"Deleted", "Undo", [&] { ++undone; }, ""});
  main = beginFrame(*app, {1300}, {});
  ASSERT_TRUE(main.toast && main.toast->Action);
  EXPECT_EQ(beginSettingsFrame(*app).toast, "Deleted");
  EXPECT_FALSE(beginSettingsFrame(*app).toast);
  EXPECT_FALSE(app->handedToast().Action);  // the action went to the main window alone
  main.toast->Action();
  EXPECT_EQ(undone, 1);
}

// ---- the Git tab ------------------------------------------------------------

// A settings service whose every save fails.
class FailingSettings : public service::SettingsAPI {
 public:
  config::Settings Snapshot() const override { return config::Default(); }
  config::Updated Update(const Edit&) override {
    return {config::Default(), apperr::New(apperr::codes::IO, "settings.save", "disk full")};
  }
  config::Updated Reset() override { return Update({}); }
};

// The Git tab in the whole window, its other screens' commands watched.
struct GitSettingsInWindow : SettingsInWindow {
  static void watch(App& app, std::vector<std::string>& ran) { recordRequests(app, ran); }
};

using GitSettingsTest = GitSettingsOn<GitSettingsInWindow>;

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
    EXPECT_TRUE(app_->errorMsg().empty());
  }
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
  const std::string git = svc_.git->DetectBinary(base::Context::Background(), "").value().Path;
  app_->gitBinary = "  " + git + " \n";
  app_->gitDiffContext = 9;
  app_->saveGitSettings();
  host_.Drain();
  EXPECT_EQ(store_->Snapshot().Git.Binary, git);
  EXPECT_EQ(store_->Snapshot().Git.DiffContext, 9);
  EXPECT_EQ(app_->toastMsg(), L::SettingsGitSaved());
  // A path typed but not saved gives way to the stored one at the next save.
  app_->gitBinary = "/typed/but/not/saved";
  app_->setGitStageAllByDefault(true);
  EXPECT_EQ(app_->gitBinary, git);
  EXPECT_EQ(store_->Snapshot().Git.Binary, git);
}

// A path that is no working Git is not saved as if it worked: the answer
// stands beside the field and the stored executable stays.
TEST_F(GitSettingsTest, SavingAPathThatIsNoWorkingGitIsRefusedBesideTheField) {
  store_->Update([](config::Settings& s) {
    s.Git.Binary = "";
    return base::Err();
  });
  for (const std::string typed : {"/bin/true", "/nonexistent/git"}) {
    SCOPED_TRACE(typed);
    app_->clearToast();
    app_->gitBinary = typed;
    app_->saveGitSettings();
    host_.Drain();
    EXPECT_EQ(store_->Snapshot().Git.Binary, "");
    EXPECT_FALSE(app_->gitBinaryProbeOK);
    EXPECT_EQ(app_->gitBinaryProbe, L::SettingsGitBinaryNotFound(typed));
    EXPECT_EQ(app_->toastMsg(), "") << "nothing was saved";
    EXPECT_EQ(app_->gitBinary, typed) << "the field keeps what was typed";
  }
}

TEST_F(GitSettingsTest, AFailedSaveKeepsTheEditAndSaysSo) {
  service::Services services;
  services.Settings = std::make_shared<FailingSettings>();
  app_ = New(&host_, "1.0.0", false, true, services);
  app_->setGitDiffContext(7);
  EXPECT_EQ(app_->gitDiffContext, 7);
  EXPECT_EQ(app_->toastMsg(), L::ToastSettingsFailed());
  EXPECT_EQ(app_->errorCode(), "io");
  app_->clearToast();
  app_->saveGitSettings();
  EXPECT_EQ(app_->toastMsg(), L::ToastSettingsFailed()) << "no success toast";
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
  EXPECT_TRUE(app_->errorMsg().empty());
}

TEST_F(GitSettingsTest, NothingLoadsWhileARepositoryOpens) {
  app_->openRepo(repo_.Root());  // the open's completion waits
  app_->Preferences();
  EXPECT_FALSE(app_->gitIdentityBusy);
  host_.Drain();  // the finished open loads both forms itself
  EXPECT_EQ(app_->gitIdentityName, "Ada Repo");
  EXPECT_TRUE(app_->gitSigningLoaded);
  EXPECT_TRUE(app_->errorMsg().empty());
}

}  // namespace
}  // namespace larkspire::views
