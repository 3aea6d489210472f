/*
 * Checks how the app record turns stored settings into its own fields, and how navigation, toasts,
 * errors and window commands change its state. Every test, and each row of a table, builds its own
 * fake host and app, so nothing carries over from one case to the next. The host is declared
 * before the app because the app keeps a pointer to it and has to be destroyed first. A case then
 * sets fields directly, calls the operation, and reads back the fields and the counters the host
 * has recorded.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

// ID and Root get the same path: Root takes over the moved string and ID copies it, so a test may
// compare with either one.
model::Repo repoAt(std::string path) {
  model::Repo r;
  r.ID = r.Root = std::move(path);
  return r;
}

model::Note noteOf(int64_t id, std::string title) {
  model::Note n;
  n.ID = id;
  n.Title = std::move(title);
  return n;
}

model::LogFile logFileOf(std::string name) {
  model::LogFile f;
  f.Name = std::move(name);
  return f;
}

// Zero and negative heights count as unset and give 112. Positive ones are held within 40 to 302,
// both ends included: 39.5 rises to 40 and 500 falls to 302.
TEST(New, RepoTabsHeightIsClamped) {
  struct Case {
    float stored, want;
  } cases[] = {{0, 112}, {-1, 112}, {39.5f, 40}, {40, 40}, {150, 150}, {302, 302}, {500, 302}};
  for (const auto& c : cases) {
    FakeHost host;
    config::Settings s = config::Default();
    s.Git.RepoTabsHeight = c.stored;
    auto app = newTestApp(&host, s);
    EXPECT_EQ(app->repoTabsHeight, c.want) << c.stored;
  }
}

// Zero or less gives the default of 300, while a positive width is held within 220 to 720, so 100
// becomes 220 and 900 becomes 720.
TEST(New, QueueWidthComesFromTheSettings) {
  struct Case {
    float stored, want;
  } cases[] = {{0, 300}, {-5, 300}, {100, 220}, {400, 400}, {900, 720}};
  for (const auto& c : cases) {
    FakeHost host;
    config::Settings s = config::Default();
    s.Git.QueueWidth = c.stored;
    EXPECT_EQ(newTestApp(&host, s)->workbenchWidth, c.want) << c.stored;
  }
}

TEST(New, StartsOnTheWorkbenchWithTheSettingsCopied) {
  FakeHost host;
  config::Settings s = config::Default();
  s.General.OpenAtLogin = true;
  s.General.GlobalShortcut = "Ctrl+Alt+L";
  s.Git.CommitSign = true;
  s.Git.SigningKey = "~/.ssh/id.pub";
  s.Git.StageAllByDefault = true;
  s.Git.OpenRepos = {"/a", "/b"};
  s.Git.RepoTabsCollapsed = true;
  s.Git.RepoRailCollapsed = true;
  s.MCP.Port = 5000;
  service::Services services;
  // The settings reach the app through the settings service, since New takes no settings argument
  // of its own.
  services.Settings = std::make_shared<FakeSettings>(s);
  auto app = New(&host, "2.3.4", true, true, services);
  EXPECT_EQ(app->router.Path(), "/workbench");
  // The start route is the sole entry on the stack.
  EXPECT_EQ(app->router.Depth(), 1u);
  EXPECT_EQ(app->host(), &host);
  EXPECT_EQ(app->meta().Version, "2.3.4");
  EXPECT_TRUE(app->meta().Crash);
  EXPECT_TRUE(app->meta().SkipAutoOpenRecent);
  EXPECT_EQ(app->logsWidth, 240);
  EXPECT_TRUE(app->launchAtLogin);
  EXPECT_EQ(app->shortcutDraft, "Ctrl+Alt+L");
  // The one CommitSign setting feeds both fields.
  EXPECT_TRUE(app->gitCommitSign && app->gitSigningEnabled);
  EXPECT_EQ(app->gitSigningKeyPath, "~/.ssh/id.pub");
  EXPECT_TRUE(app->gitStageAll);
  EXPECT_EQ(app->openRepoTabs, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(app->repoTabsCollapsed && app->projRailCollapsed());
  EXPECT_EQ(app->mcpPortDraft, 5000);
  EXPECT_EQ(app->gitImageOpacity, 55);
  EXPECT_EQ(app->projSelected, -1);
  EXPECT_TRUE(app->gitIdentityGlobal);
}

// Each part stands on the record's own session.
template <class Part>
void expectOnTheSession(App& app) {
  // This conversion compiles only while the app has a single, unambiguous SessionPart base. A
  // second copy of that base would break the build here.
  const SessionPart* session = &app;
  // The sessions are compared rather than the part's own address, because a cast to one of several
  // bases can shift the pointer.
  EXPECT_EQ(&static_cast<Part&>(app).session(), session) << typeid(Part).name();
}
template <class... Parts>
void expectPartsOnTheSession(App& app) {
  (expectOnTheSession<Parts>(app), ...);
}

// The list of parts is written by hand, so a new part has to be added here to be checked.
TEST(New, EveryPartStandsOnTheRecordsSession) {
  FakeHost host;
  auto app = newTestApp(&host, config::Default());
  expectPartsOnTheSession<
      AIPart, BatchPart, BisectRunPart, BranchesPart, BranchReviewPart, BundlesPart, ChromePart,
      ClonePart, ConflictAIPart, ConflictsPart, EditorsPart, FilesPart, GitConfigPart, HealthPart,
      HistoryPart, HooksPart, LFSPart, LogsPart, OperationsPart, PalettePart, PatchesPart,
      ProjectsPart, PullRequestsPart, PushPart, QuickOpenPart, RecoveryPart, RemotesPart, ReposPart,
      RererePart, ReviewPart, RewritesPart, SettingsPart, SplitPart, StashesPart, SubmodulesPart,
      SyncPart, TagsPart, ThreeWayPart, WorkbenchPart, WorkspacePart, WorktreesPart>(*app);
}

// Values that mirror the saved settings follow the new ones, while fields the user edits stay.
// SigningKey shows both sides: gitSigningKey becomes "saved" and gitSigningKeyPath keeps "typed".
TEST(ApplySettingsState, KeepsTheFieldsBeingEdited) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->gitSigningKeyPath = "typed";
  app->gitStageAll = true;
  app->gitExternalEditor = "typed-editor";
  app->mcpPortDraft = 1234;
  app->repoTabsHeight = 77;
  config::Settings s = config::Default();
  s.Git.SigningKey = "saved";
  s.Git.PullMode = "rebase";
  s.Git.ExternalEditor = "saved-editor";
  s.Git.RepoTabsHeight = 200;
  s.Theme = "dark";
  app->applySettingsState(s);
  EXPECT_EQ(app->settings().Theme, "dark");
  EXPECT_EQ(app->gitSigningKey, "saved");
  EXPECT_EQ(app->gitPullMode, "rebase");
  EXPECT_EQ(app->gitSigningKeyPath, "typed");
  EXPECT_TRUE(app->gitStageAll);
  EXPECT_EQ(app->gitExternalEditor, "typed-editor");
  EXPECT_EQ(app->mcpPortDraft, 1234);
  EXPECT_EQ(app->repoTabsHeight, 77);
}

TEST(ListState, OutOfRangeGivesTheIndexAndNoLabel) {
  FakeHost host;
  auto app = newTestApp(&host);
  // The notes are assigned after the app is built, so the list has to read the current vector at
  // each call and not a copy taken at construction.
  app->notes = {noteOf(42, "Groceries")};
  EXPECT_EQ(app->noteList.Key(0), "42");
  EXPECT_EQ(app->noteList.Label(0), "Groceries");
  // Past the end or below zero, the key falls back to the index written as text.
  EXPECT_EQ(app->noteList.Key(1), "1");
  EXPECT_EQ(app->noteList.Label(1), "");
  EXPECT_EQ(app->noteList.Key(-1), "-1");
  app->logs = {logFileOf("larkspire.log")};
  EXPECT_EQ(app->logList.Key(0), "larkspire.log");
  EXPECT_EQ(app->logList.Label(0), "larkspire.log");
  EXPECT_EQ(app->logList.Label(3), "");
  // The list points at the app's own selection field, so the two cannot drift apart.
  EXPECT_EQ(app->logList.Selected, &app->logSelected);
}

// A refresh needs an open repository, a matching ID and no opening under way. Each row that
// expects false breaks exactly one of these.
TEST(RepoChange, RefreshesOnlyTheShownRepositoryWhenNotOpening) {
  struct Case {
    bool open;
    const char* id;
    bool opening;
    bool want;
  } cases[] = {
      {true, "/r", false, true},
      {true, "/other", false, false},
      {true, "/r", true, false},
      {false, "/r", false, false},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto app = newTestApp(&host);
    if (c.open) app->gitRepo = repoAt("/r");
    app->gitOpening = c.opening;
    EXPECT_EQ(app->repoChanged(c.id, {model::RepoChange::All()}), c.want) << c.id;
  }
}

// A settings path opens the settings window and leaves the route where it was. "/setting" is an
// ordinary route, so a near match must not open the window, and an empty path leads to "/home".
TEST(Navigate, RoutesAndTheSettingsWindow) {
  struct Case {
    const char* path;
    const char* want;  // the route afterwards
    int showSettings;
  } cases[] = {
      {"", "/home", 0},
      {"/logs", "/logs", 0},
      {"/settings", "/workbench", 1},
      {"/settings/git", "/workbench", 1},
      {"/setting", "/setting", 0},
      {"/notes", "/notes", 0},
  };
  for (const auto& c : cases) {
    FakeHost host;
    auto app = newTestApp(&host);
    // Counted from here, so refreshes made while the app was built do not matter.
    int before = host.refreshes;
    app->Navigate(c.path);
    EXPECT_EQ(app->router.Path(), c.want) << c.path;
    EXPECT_EQ(host.showSettings, c.showSettings) << c.path;
    EXPECT_EQ(app->settingsOpen, c.showSettings == 1) << c.path;
    EXPECT_GT(host.refreshes, before) << c.path;
  }
}

TEST(ShowWorkbenchTab, PushesTheWorkbenchAndSetsTheTab) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->Navigate("/logs");
  app->showWorkbenchTab(WorkbenchTab::Branches);
  EXPECT_EQ(app->router.Path(), "/workbench");
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::Branches);
  // The start route, "/logs" and the workbench again: returning to a route pushes a new entry
  // instead of going back to the earlier one.
  EXPECT_EQ(app->router.Depth(), 3u);
}

// Closing drops the token itself as well as the reveal flag, and asks for no refresh.
TEST(SettingsClosed, HidesTheTokenAgain) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->Preferences();
  app->mcpToken = "secret";
  app->mcpTokenReveal = true;
  int before = host.refreshes;
  app->SettingsClosed();
  EXPECT_FALSE(app->settingsOpen);
  EXPECT_EQ(app->mcpToken, "");
  EXPECT_FALSE(app->mcpTokenReveal);
  EXPECT_EQ(host.refreshes, before);
}

TEST(ShowToast, BlankShowsNothingAndBlanksAreKept) {
  struct Case {
    const char* msg;
    const char* want;
  } cases[] = {{"", ""}, {"  \t\n", ""}, {"  Saved  ", "  Saved  "}, {"Done", "Done"}};
  for (const auto& c : cases) {
    FakeHost host;
    auto app = newTestApp(&host);
    int before = host.refreshes;
    app->ShowToast(c.msg);
    EXPECT_EQ(app->toastMsg(), c.want) << c.msg;
    // An empty expected text means no refresh; otherwise there is exactly one.
    EXPECT_EQ(host.refreshes, before + (*c.want ? 1 : 0)) << c.msg;
  }
}

TEST(ShowError, SetsTheTextAndKeepsTheCode) {
  FakeHost host;
  auto app = newTestApp(&host);
  // Passes the current text back in, so that this call sets just the code. The next call gives no
  // code and must leave "git" in place.
  app->ShowError(app->errorMsg(), "git");
  app->ShowError("Bad");
  EXPECT_EQ(app->errorMsg(), "Bad");
  EXPECT_EQ(app->errorCode(), "git");
}

TEST(ReportError, TextAndCode) {
  FakeHost host;
  auto app = newTestApp(&host);
  app->reportError(nullptr);
  EXPECT_EQ(app->errorMsg(), "");
  // A flag left over from an earlier banner, to show that the next error replaces it.
  app->showErrorBanner({.BranchDirtyBlock = true});
  // An error without a code shows the general internal text, not its own message.
  app->reportError(base::New("plain failure"));
  EXPECT_EQ(app->errorMsg(), locales::ErrorsInternal());
  EXPECT_EQ(app->errorCode(), "internal");
  EXPECT_FALSE(app->errorBanner().BranchDirtyBlock);
  app->reportError(apperr::New("git_rejected", "git.push", "rejected"));
  EXPECT_EQ(app->errorCode(), "git_rejected");
  EXPECT_TRUE(app->errorBanner().PushRejected);
}

TEST(WindowCommands, NothingWithoutAWindowHost) {
  FakeHost host;
  auto app = newTestApp(&host);
  // With a repository open, the lack of one cannot be the reason that nothing happens.
  app->gitRepo = repoAt("/r");
  EXPECT_FALSE(app->WindowHostAvailable());
  app->NewWindow();
  app->OpenRepoInNewWindow("/x");
  app->NewWindowWithRepository();
  EXPECT_TRUE(host.pickFolderTitles.empty());
}

// A blank path, empty or only spaces, falls back to the open repository, and without one no window
// opens. Any other path is passed on untrimmed.
TEST(WindowCommands, OpenRepoInNewWindowPaths) {
  struct Case {
    const char* path;
    bool repoOpen;
    std::vector<std::string> want;
  } cases[] = {
      {"/x", false, {"/x"}}, {"/srv/ a ", true, {"/srv/ a "}},  // a folder name is literal
      {"   ", true, {"/r"}}, {"", true, {"/r"}},
      {"  ", false, {}},
  };
  for (const auto& c : cases) {
    FakeWindowHost host;
    auto app = newTestApp(&host);
    if (c.repoOpen) app->gitRepo = repoAt("/r");
    EXPECT_TRUE(app->WindowHostAvailable());
    app->OpenRepoInNewWindow(c.path);
    // The brackets make blank paths visible in a failure message.
    EXPECT_EQ(host.repoWindows, c.want) << "[" << c.path << "]";
  }
}

TEST(WindowCommands, NewWindowWithRepository) {
  {
    FakeWindowHost host;  // the folder dialog is cancelled
    auto app = newTestApp(&host);
    // An open repository makes the cancelled case stricter: an empty answer treated as a blank
    // path would open "/r".
    app->gitRepo = repoAt("/r");
    app->NewWindowWithRepository();
    EXPECT_EQ(host.pickFolderTitles, std::vector<std::string>{locales::WorkbenchOpenRepo()});
    EXPECT_TRUE(host.repoWindows.empty());
    EXPECT_EQ(app->errorMsg(), "");
  }
  {
    FakeWindowHost host;
    // A failing dialog, unlike a cancelled one, has to reach the error text.
    host.pickFolderAnswer = std::unexpected(base::New("no portal"));
    auto app = newTestApp(&host);
    app->NewWindowWithRepository();
    EXPECT_EQ(app->errorMsg(), locales::ErrorsInternal());
    EXPECT_TRUE(host.repoWindows.empty());
  }
  {
    FakeWindowHost host;
    host.pickFolderAnswer = std::string("/picked");
    auto app = newTestApp(&host);
    app->NewWindowWithRepository();
    EXPECT_EQ(host.repoWindows, std::vector<std::string>{"/picked"});
  }
  {
    FakeWindowHost host;
    auto app = newTestApp(&host);
    app->NewWindow();
    EXPECT_EQ(host.newWindows, 1);
  }
}

}  // namespace
}  // namespace larkspire::views
