// The data loaders behind the Data and Logging settings and the notes: what
// each shows on success and on failure, the newest load winning, one path
// check at a time, and the reset stopping the automation server. The
// services themselves are tested with their own package; here they are
// stand-ins that answer as told, on the settings part alone.

#include <gtest/gtest.h>

#include <algorithm>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/settings/settings_fixture.h"

namespace larkspire::views {
namespace {

// Drives the settings part through a fake host and stub services, then checks its fields, messages
// and the host's task list. The fixture builds a part, drains the loads it starts with and forgets
// their task names, so a test sees only its own tasks. A test sets an answer on a stub, calls a
// method of the part and calls Drain so that the completions run before the results are checked.
// The stubs are shared with the part by pointer, so an answer changed halfway through a test
// applies to the next call.
base::Err ioError(std::string op) {
  return apperr::New("io", std::move(op), "disk full");
}

// Each error field left null means success; a set one is returned until the test clears it. The
// counters are mutable because the interface methods that bump them are const.
class StubDiagnostics : public service::DiagnosticsAPI {
 public:
  base::Result<model::Backup> Backup(const base::Context&) const override {
    if (backupErr) return std::unexpected(backupErr);
    return model::Backup{"/data/backups/app-1.db", 10, {}};
  }
  base::Result<std::vector<model::Backup>> Backups() const override { return backups; }
  base::Result<int64_t> ClearNotes(const base::Context&) const override {
    ++cleared;
    return int64_t{3};
  }
  base::Result<std::string> Export(const base::Context&) const override {
    if (exportErr) return std::unexpected(exportErr);
    return std::string("/data/exports/logs/diagnostics 1.zip");
  }
  base::Result<model::SystemInfo> Info(const base::Context&) const override {
    // The call number doubles as the schema version, so a test can tell which load's result is
    // shown. With failCall at 2, the first call returns version 1, the second fails and the third
    // returns 3. A set infoErr fails whatever the number is.
    const int call = ++infoCalls;
    if (infoErr || call == failCall) return std::unexpected(infoErr ? infoErr : ioError("info"));
    model::SystemInfo info;
    info.SchemaVersion = call;
    return info;
  }
  base::Result<std::vector<model::LogFile>> LogFiles() const override {
    return std::vector<model::LogFile>{};
  }
  base::Err OpenDataFolder() const override { return openErr; }
  base::Err OpenLogFolder() const override { return openErr; }
  model::CheckedPath PathCheck(const base::Context&) const override {
    ++pathChecks;
    return pathAnswer;
  }
  base::Result<std::vector<std::string>> Tail(const std::string&, int) const override {
    return std::vector<std::string>{};
  }

  base::Err backupErr, exportErr, infoErr, openErr;
  std::vector<model::Backup> backups;
  model::CheckedPath pathAnswer;
  int failCall = 0;  // the Info call that fails, counted from 1
  mutable int infoCalls = 0, pathChecks = 0, cleared = 0;
};

// Filters an in-memory list and records each query and export destination, so tests can check what
// the part asked for as well as what it shows.
class StubNotes : public service::NotesAPI {
 public:
  base::Result<std::vector<model::Note>> List(const base::Context&,
                                              std::string_view query) override {
    queries.emplace_back(query);
    std::vector<model::Note> out;
    for (const model::Note& n : notes) {
      // Matches on the title alone and with exact case. An empty query is found in every title and
      // so returns the whole list.
      if (n.Title.find(query) != std::string::npos) out.push_back(n);
    }
    return out;
  }
  base::Result<int64_t> Count(const base::Context&) override {
    return static_cast<int64_t>(notes.size());
  }
  base::Result<model::Note> Create(const base::Context&, std::string_view,
                                   std::string_view) override {
    return model::Note{};
  }
  base::Result<model::Note> Update(const base::Context&, int64_t, std::string_view,
                                   std::string_view) override {
    return model::Note{};
  }
  base::Err Delete(const base::Context&, int64_t) override { return nullptr; }
  base::Err ExportJSON(const base::Context&, const std::string& destination) override {
    exported.push_back(destination);
    return nullptr;
  }

  std::vector<model::Note> notes;
  std::vector<std::string> queries, exported;
};

// Starts out as a running server; Stop changes the status that the next Status call returns, so
// the part sees the change only by reading the status again.
class StubMCP : public service::MCPAPI {
 public:
  model::MCPStartResult Start(const base::Context&) override { return {}; }
  base::Err Stop(const base::Context&) override {
    status.Running = false;
    return nullptr;
  }
  model::MCPStatus Status() override { return status; }
  base::Result<std::string> Token(const base::Context&) override { return std::string("t"); }
  base::Result<std::string> RotateToken(const base::Context&) override { return std::string("t2"); }
  model::MCPStatus status{true, true, "http://127.0.0.1:47123/mcp", 47123, "", true};
};

class DataLoads : public ::testing::Test {
 protected:
  void SetUp() override { start(FakeHost::Run::Inline); }
  // Can be called again within a test to switch the run mode or to load changed stub data. The
  // stubs survive, with their counters and recorded queries, while the host and the part are
  // replaced.
  void start(FakeHost::Run run) {
    // The part holds a plain pointer to the host, so it has to go before the host it points to is
    // replaced.
    app.reset();
    host = std::make_unique<FakeHost>(run);
    service::Services services;
    services.Diagnostics = diagnostics;
    services.Notes = notes;
    app = newSettingsPart(host.get(), config::Default(), services);
    host->Drain();  // the loads every window starts with
    // Lets tests compare the task list exactly, without the names of the opening loads.
    host->tasks.clear();
  }

  std::shared_ptr<StubDiagnostics> diagnostics = std::make_shared<StubDiagnostics>();
  std::shared_ptr<StubNotes> notes = std::make_shared<StubNotes>();
  std::unique_ptr<FakeHost> host;
  std::unique_ptr<OnePart<SettingsPart>> app;
};

TEST_F(DataLoads, AnOlderSystemInformationLoadIsDropped) {
  // Two loads; the newer one fails. The older one's result, arriving first,
  // must not be shown as if it were current.
  app->keepSystemInfo({});
  // The opening load has already set this flag and counted an Info call. Both are put back so that
  // failCall counts from the first reload below.
  app->infoLoaded = false;
  diagnostics->infoCalls = 0;
  diagnostics->failCall = 2;
  diagnostics->backups = {{"/b1", 1, {}}};
  // Both loads are started before Drain, so the first is already outdated when its completion
  // runs. It would bring version 1 and one backup; the second fails and brings only the error.
  app->reloadDiagnostics();
  app->reloadDiagnostics();
  host->Drain();
  EXPECT_FALSE(app->infoLoaded);
  EXPECT_TRUE(app->backups.empty());
  EXPECT_EQ(app->errorMsg(), locales::ErrorsIO());

  // With the failure switched off, the third Info call succeeds. That gives schema version 3 and
  // shows that a failed load does not block later ones.
  diagnostics->failCall = 0;
  app->reloadDiagnostics();
  host->Drain();
  EXPECT_TRUE(app->infoLoaded);
  EXPECT_EQ(app->info().SchemaVersion, 3);
  EXPECT_EQ(app->backups.size(), 1u);
}

TEST_F(DataLoads, AFailedInformationLoadKeepsWhatWasShown) {
  model::SystemInfo shown;
  shown.SchemaVersion = 9;
  app->keepSystemInfo(shown);
  // The error path returns before the stored information is replaced, so version 9 must survive.
  diagnostics->infoErr = ioError("diagnostics.info");
  app->reloadDiagnostics();
  host->Drain();
  EXPECT_EQ(app->info().SchemaVersion, 9);
  EXPECT_EQ(app->errorMsg(), locales::ErrorsIO());
}

TEST_F(DataLoads, BackupAndExportTellTheirOutcome) {
  app->backupNow();
  host->Drain();
  EXPECT_EQ(app->toastMsg(), locales::ToastBackupDone());
  // A successful backup reloads the diagnostics, so that the new backup appears in the list; hence
  // the second task.
  EXPECT_EQ(host->tasks, (std::vector<std::string>{"data.backup", "diagnostics.info"}));

  diagnostics->backupErr = ioError("diagnostics.backup");
  app->backupNow();
  host->Drain();
  EXPECT_EQ(app->toastMsg(), locales::ToastBackupFailed());
  EXPECT_EQ(app->errorMsg(), locales::ErrorsIO());

  app->clearError();
  app->exportDiagnostics();
  host->Drain();
  EXPECT_EQ(app->toastMsg(), locales::LogsExportDone());
  // The path contains a space and must reach both the clipboard and the file manager unchanged.
  EXPECT_EQ(host->copied, std::vector<std::string>{"/data/exports/logs/diagnostics 1.zip"});
  EXPECT_EQ(host->revealed, std::vector<std::string>{"/data/exports/logs/diagnostics 1.zip"});

  diagnostics->exportErr = ioError("diagnostics.export");
  app->exportDiagnostics();
  host->Drain();
  EXPECT_EQ(app->toastMsg(), locales::LogsExportFailed());
  EXPECT_EQ(app->errorMsg(), locales::ErrorsIO());
  // Still the one copy from the successful export: a failed one has no path to hand over.
  EXPECT_EQ(host->copied.size(), 1u);

  diagnostics->openErr = ioError("diagnostics.open");
  app->clearError();
  app->openDataFolder();
  // Checked without a Drain: the error has to be there as soon as the call returns.
  EXPECT_EQ(app->errorMsg(), locales::ErrorsIO());
}

TEST_F(DataLoads, OnePathCheckAtATimeAndAFailureKeepsTheLastResult) {
  // Both presses must come before the first check completes. The completion runs in Drain, so
  // pathBusy is still set at the second call, which returns without starting work.
  start(FakeHost::Run::Threads);
  diagnostics->pathAnswer = {{true, "/usr/bin", "/usr/bin:/opt/a:/opt/b", {"/opt/a", "/opt/b"}},
                             nullptr};
  app->checkGUIPath();
  app->checkGUIPath();  // pressed twice quickly
  EXPECT_TRUE(app->pathBusy);
  host->Drain();
  EXPECT_EQ(diagnostics->pathChecks, 1);
  EXPECT_FALSE(app->pathBusy);
  EXPECT_EQ(app->pathCheck.Missing.size(), 2u);

  app->copyMissingPath();
  // The missing folders are joined with line breaks, one per line, not with the colons of a search
  // path.
  EXPECT_EQ(host->copied.back(), "/opt/a\n/opt/b");
  EXPECT_EQ(app->toastMsg(), locales::WorkbenchCopied());

  diagnostics->pathAnswer.Err = apperr::New("io", "diagnostics.path", "login shell timed out");
  app->checkGUIPath();
  EXPECT_EQ(app->pathErr, "");  // cleared when a check starts
  host->Drain();
  EXPECT_EQ(app->pathErr, locales::ErrorsIO());
  EXPECT_EQ(app->errorMsg(), locales::ErrorsIO());
  EXPECT_EQ(app->pathCheck.Missing.size(), 2u);  // the last good result stays

  diagnostics->pathAnswer.Err = nullptr;
  app->checkGUIPath();
  host->Drain();
  EXPECT_EQ(app->pathErr, "");
  // A successful check clears the banner as well as the message beside the check.
  EXPECT_EQ(app->errorMsg(), "");
}

TEST_F(DataLoads, NotesTheNewestListWinsAndADraftIsKept) {
  notes->notes = {{1, "alpha", "a", {}, {}}, {2, "beta", "b", {}, {}}};
  start(FakeHost::Run::Inline);
  // The filter "alp" matches one note and the empty filter both, so a size of two shows which list
  // was kept.
  app->reloadNotes("alp");
  app->reloadNotes("");  // started later: only its list is shown
  host->Drain();
  EXPECT_EQ(app->notes.size(), 2u);
  EXPECT_EQ(app->notesQuery, "");
  EXPECT_EQ(app->selectedID, 1);
  EXPECT_EQ(app->title, "alpha");

  // The selected note is gone: the first one is selected; a draft with
  // unsaved edits keeps its text.
  app->selectedID = 7;
  app->title = "my edit";
  app->dirty = true;
  app->syncSelection();
  EXPECT_EQ(app->selectedID, 1);
  EXPECT_EQ(app->selectedNote, 0);
  EXPECT_EQ(app->title, "my edit");

  app->clearNotes();
  // The stub's ClearNotes only counts, so the test empties the list itself. This must happen
  // before Drain, where the completion reloads the notes; otherwise both would come back.
  notes->notes.clear();
  host->Drain();
  EXPECT_EQ(diagnostics->cleared, 1);
  EXPECT_EQ(app->toastMsg(), locales::SettingsClearNotesDone());
  // An empty list is shown as id 0 and index -1, and the draft goes with it.
  EXPECT_EQ(app->selectedID, 0);
  EXPECT_EQ(app->selectedNote, -1);
  EXPECT_EQ(app->title, "");
  EXPECT_FALSE(app->dirty);
  EXPECT_EQ(notes->queries.back(), "");
  // Clearing also reloads the system information; its place among the other tasks does not matter.
  EXPECT_NE(std::find(host->tasks.begin(), host->tasks.end(), "diagnostics.info"),
            host->tasks.end());
}

TEST_F(DataLoads, NotesExportAsksWhereFirst) {
  app->exportNotes();  // cancelled: the dialog gives no path
  host->Drain();
  EXPECT_TRUE(notes->exported.empty());

  // Three dialog outcomes are covered: no path ends quietly, a path is passed on as it is, and a
  // dialog error reaches the banner.
  host->saveFileAnswer = std::string("/home/ada/my notes.json");
  app->exportNotes();
  host->Drain();
  EXPECT_EQ(notes->exported, std::vector<std::string>{"/home/ada/my notes.json"});
  EXPECT_EQ(app->toastMsg(), locales::NotesExported());

  host->saveFileAnswer = std::unexpected(base::New("no dialog"));
  app->exportNotes();
  EXPECT_NE(app->errorMsg(), "");
}

// Builds its own part because the fixture's services contain no automation server. The first check
// shows that the part has read the live status before the reset.
TEST_F(DataLoads, ResetStopsAnAutomationServerTheDefaultsSwitchOff) {
  service::Services services;
  auto mcp = std::make_shared<StubMCP>();
  services.MCP = mcp;
  app = newSettingsPart(host.get(), config::Default(), services);
  EXPECT_TRUE(app->mcpStatus.Running);
  app->resetSettings();
  host->Drain();
  EXPECT_FALSE(app->mcpStatus.Running);
  EXPECT_EQ(host->tasks.back(), "mcp.stop");
}

}  // namespace
}  // namespace larkspire::views
