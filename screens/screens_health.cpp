// The repository-health dialog (scanning, findings, clean, a failed scan)
// and the automated bisect dialog (form, running, result) over a real
// repository; the states a scan or a run passes through are set on the
// view state after the real loads.

#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "locales/catalog_gen.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {
namespace {

// Renders each state of two dialogs to a screenshot, giving every shot its own temporary
// repository, host and app. A repository is built first, then the shot's callback opens a dialog,
// drains the host and, for most shots, writes the wanted state straight into the app's fields
// before the window is saved. The nine commits matter to the bisect shots: with nine on main,
// HEAD~8 is exactly the first one, so dropping a subject would leave that range start
// unresolvable.
bool makeRepo(const QString& work) {
  if (git(QFileInfo(work).path(), {"init", "-q", "-b", "main", work}).isNull()) return false;
  const char* subjects[] = {"Start the parser",   "Read quoted names",  "Name worker threads",
                            "Cache parsed files", "Fix the tab width",  "Split the lexer",
                            "Speed up the index", "Handle empty input", "Report line numbers"};
  for (const char* s : subjects) {
    if (!commit(work, "notes.txt", s)) return false;
  }
  return true;
}

// The bisect dialog after a run over HEAD~8..HEAD that printed lines: the
// result panel, with the range the run started.
void finishedBisectRun(App& a, FakeHost& host, std::initializer_list<const char*> lines) {
  a.openBisectRun();
  drain(host);
  a.bisectRunGood = "HEAD~8";
  a.bisectRunCommand = "make test";
  a.bisectRunFinished = true;
  a.bisectRunResult.Good = "9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b3a2f1e0d";
  // Without a loaded status there is no head to read, so a fixed short id stands in and the result
  // still has a bad end.
  a.bisectRunResult.Bad = a.gitStatus ? a.gitStatus->Head : "4c1d2e0aa";
  for (const char* l : lines) a.appendBisectRunOutput(l);
}

// Fills just the fields that every finding has; Detail, Items, Action and ActionRef keep their
// defaults until the caller sets them.
model::DoctorFinding finding(const char* check, const char* severity, const char* code,
                             int64_t count) {
  model::DoctorFinding f;
  f.Check = check;
  f.Severity = severity;
  f.Code = code;
  f.Count = count;
  return f;
}

// Mixes danger, warning and info rows, with and without items, detail and action. Each back()
// edits the finding pushed just before it, so those lines must stay together: the "gc" action set
// one push later would land on "largest" instead of "objects".
model::DoctorReport findings() {
  model::DoctorReport r;
  r.Limited = true;
  r.Scanned = 50000;
  r.CheckedAt = base::Time::Now();
  r.Findings.push_back(finding("fsck", "danger", "fsck.problems", 2));
  r.Findings.back().Action = "fsck";
  r.Findings.push_back(finding("objects", "warning", "objects.loose", 1840));
  r.Findings.back().Detail = "14.20 MiB";
  r.Findings.back().Action = "gc";
  r.Findings.push_back(finding("largest", "info", "objects.large", 2));
  // The escape sequence inside the first path shows how the dialog copes with control bytes in
  // file names. The sizes are shifted by 20 bits, so 48 << 20 is 50331648.
  r.Findings.back().Items = {{"assets/intro\x1b[1m.mov", 48 << 20}, {"vendor/sdk.zip", 3 << 20}};
  r.Findings.push_back(finding("branches", "info", "branches.merged", 1));
  r.Findings.back().Items = {{"done", 0}};
  r.Findings.back().Action = "delete-merged";
  r.Findings.push_back(finding("refs", "warning", "refs.gone", 1));
  r.Findings.back().Items = {{"feature/login", 0}};
  r.Findings.back().Action = "prune-remote";
  r.Findings.back().ActionRef = "origin";
  return r;
}

struct HealthShot {
  const char* name;
  std::function<void(App&, FakeHost&)> arrange;
  QSize size = {1300, 900};
};

}  // namespace

int renderHealth(const QString& folder, const char* theme, const char* language) {
  const HealthShot shots[] = {
      {"health-scanning",
       [](App& a, FakeHost& host) {
         a.openMaintenance();
         drain(host);
         // Set after the drain, since a load still finishing could overwrite these values.
         a.doctorBusy = true;
         a.doctorLoaded = false;
         a.doctorReport = {};
       }},
      {"health-findings",
       [](App& a, FakeHost& host) {
         a.openMaintenance();
         drain(host);
         a.doctorReport = findings();
         // The report is assigned directly, so its revision is stepped by hand to mark the change.
         ++a.doctorReportRevision;
         a.doctorAt = a.doctorReport.CheckedAt;
       }},
      {"health-clean",
       [](App& a, FakeHost& host) {
         a.openMaintenance();
         drain(host);
         // Here the check really runs on the new repository, and the second drain lets its outcome
         // arrive before the picture is taken.
         a.runRepoFSCK();
         drain(host);
       }},
      {"health-error",
       [](App& a, FakeHost& host) {
         a.openMaintenance();
         drain(host);
         // The opening load may have succeeded, so its results are removed to leave the error
         // standing alone.
         a.doctorLoaded = false;
         a.doctorReport = {};
         a.doctorErr = "git rev-list failed: fatal: bad object 1f3c\x07";
       }},
      {"bisect-form",
       [](App& a, FakeHost& host) {
         a.openBisectRun();
         drain(host);
         a.bisectRunGood = "HEAD~8";
         a.bisectRunCommand = "make test";
       }},
      {"bisect-running",
       [](App& a, FakeHost& host) {
         a.openBisectRun();
         drain(host);
         a.bisectRunGood = "HEAD~8";
         a.bisectRunCommand = "./scripts/check.sh --quick";
         // No command is started; the flag and the appended lines imitate a run in progress.
         a.bisectRunRunning = true;
         for (const char* l :
              {"running  './scripts/check.sh --quick'", "Bisecting: 3 revisions left to test",
               "[4c1d2e0] Cache parsed files", "\x1b[32mok\x1b[0m 14 tests passed",
               "running  './scripts/check.sh --quick'", "Bisecting: 1 revision left to test"}) {
           a.appendBisectRunOutput(l);
         }
       }},
      {"bisect-result",
       [](App& a, FakeHost& host) {
         finishedBisectRun(a, host,
                           {"Bisecting: 0 revisions left to test", "is the first bad commit",
                            "bisect found first bad commit"});
         a.bisectRunResult.Status = "found";
         // Reads the Bad value that finishedBisectRun filled in, so it has to come after that
         // call.
         a.bisectRunResult.FirstBad = a.bisectRunResult.Bad;
         a.bisectRunResult.Subject = "Speed up the index";
         a.bisectRunResult.Steps = 4;
         a.bisectRunResult.Skipped = 1;
       }},
      {"bisect-paused",
       [](App& a, FakeHost& host) {
         finishedBisectRun(a, host,
                           {"Bisecting: 3 revisions left to test", "running  'make test'"});
         a.bisectRunResult.Steps = 2;
         // A cancelled run still counts as finished; it differs from the found result by carrying
         // an error and leaving Status and FirstBad unset.
         a.bisectRunError = locales::WorkbenchBisectRunCancelled();
       }},
  };
  // Counts failed shots and carries on, so one broken state doesn't hold back the rest; zero means
  // all were saved.
  int failures = 0;
  for (const HealthShot& shot : shots) {
    // Declared before the host and app, so it is destroyed after them and the folder outlives the
    // app that has it open.
    QTemporaryDir dir;
    const QString work = dir.path() + "/larkspire";
    if (!dir.isValid() || !makeRepo(work)) {
      std::fprintf(stderr, "%s: could not make the repository\n", shot.name);
      ++failures;
      continue;
    }
    FakeHost host;
    auto app = newRepoApp(host, theme, work.toStdString());
    shot.arrange(*app, host);
    app->clearToast();
    if (!saveWindowShot(*app, host, shot.size, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
