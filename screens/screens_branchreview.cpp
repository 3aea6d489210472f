// The branch review modal over a real repository with a scripted agent: a
// finished review with findings and its receipt, a receipt restored from an
// earlier review and found stale, and a branch without any base to offer.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "apperr/error.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "service/api/services.h"
#include "views/app.h"
#include "views/branchreview/scripted_branch_review.h"
#include "views/framework/fake_host.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

// Renders the review modal once per scene, each over a new repository whose feature branch is left
// checked out, two commits ahead of main. scriptedAgent() reads the real commit IDs from that
// repository and prepares canned answers, so the repository must exist first. The agent then goes
// into the services before newRepoApp() is called with them. The modal is opened for each scene,
// but a review is sent for the findings scene alone. The result is the number of pictures that
// failed.
bool makeRepo(const QString& work) {
  return QDir().mkpath(work) && !git(work, {"init", "-q", "-b", "main", work}).isNull() &&
         commit(work, "README.md", "Describe the parser") &&
         !git(work, {"checkout", "-q", "-b", "feature/parser-lines"}).isNull() &&
         commit(work, "src/parser.cpp", "Keep the line numbers of every parsed entry") &&
         commit(work, "src/report.cpp", "Report errors with their line");
}

// Restored and NoBase show what opening the modal yields by itself; neither sends a review.
enum class Scene { Findings, Restored, NoBase };

struct Shot {
  const char* name;
  Scene scene;
};

// The reply and the findings are the same for each scene. NoBase differs in its bases, Restored in
// its stored receipt and its fingerprint.
std::shared_ptr<ScriptedBranchReview> scriptedAgent(const QString& work, Scene scene) {
  auto ai = std::make_shared<ScriptedBranchReview>();
  // NoBase keeps "main" as the default but has an empty choice and no options. The options of the
  // other scenes are only names: the repository has no origin/main and no release/2.4.
  ai->bases = model::BranchReviewBases{.Head = "feature/parser-lines",
                                       .Upstream = {},
                                       .Default = "main",
                                       .Choice = scene == Scene::NoBase ? "" : "main",
                                       .Options = {}};
  if (scene != Scene::NoBase) {
    ai->bases->Options = {{.Ref = "main", .Kind = "default", .OID = {}},
                          {.Ref = "origin/main", .Kind = "remote", .OID = {}},
                          {.Ref = "release/2.4", .Kind = "local", .OID = {}}};
  }
  // rev-parse ends its output with a line break, which would otherwise become part of the ID. HEAD
  // is the feature branch here, so the two IDs differ.
  ai->baseOID = git(work, {"rev-parse", "main"}).trimmed().toStdString();
  ai->headOID = git(work, {"rev-parse", "HEAD"}).trimmed().toStdString();
  ai->reply =
      "## Summary\nParsed entries now keep their line numbers, and errors report them.\n\n"
      "## Risks\n- report() reads the line before parse() has set it for empty input.\n"
      "- <b>markup</b> in a reply stays plain text.\n\n"
      "## Suggested checks\n- Parse an empty file and a file with one entry.\n\n"
      "## Findings\n- src/report.cpp:14-18 — the line is read before it is set\n"
      "- src/parser.cpp:40 — the counter is never reset\n"
      "- docs/format.md:3 — not part of this range";
  ai->findings = {{.Path = "src/report.cpp",
                   .Line = 14,
                   .EndLine = 18,
                   .Text = "src/report.cpp:14-18 — the line is read before it is set",
                   .Verified = true,
                   .Reason = ""},
                  {.Path = "src/parser.cpp",
                   .Line = 40,
                   .EndLine = 0,
                   .Text = "src/parser.cpp:40 — the counter is never reset",
                   .Verified = true,
                   .Reason = ""},
                  {.Path = "docs/format.md",
                   .Line = 3,
                   .EndLine = 0,
                   .Text = "docs/format.md:3 — not part of this range",
                   .Verified = false,
                   .Reason = "path"}};
  // Describes the branch as it stands, with the IDs read above; the restored scene replaces it
  // with an error.
  ai->fingerprint = model::BranchReviewFingerprint{.Base = "main",
                                                   .BaseOID = ai->baseOID,
                                                   .Head = "feature/parser-lines",
                                                   .HeadOID = ai->headOID,
                                                   .Digest = kDigest};
  if (scene == Scene::Restored) {
    model::BranchReviewReceipt r = receiptFor("main");
    r.BaseOID = ai->baseOID;
    r.HeadOID = ai->headOID;
    r.Head = "feature/parser-lines";
    r.Agent = "claude-code";
    r.Model = "sonnet";
    ai->stored = r;
    // The receipt holds the current commit IDs, so it is not a difference in commits that makes it
    // stale here, but this error in place of a fingerprint.
    ai->fingerprint = std::unexpected(apperr::New("git", "ai.review.branch", "moved"));
  }
  return ai;
}

}  // namespace

int renderBranchReview(const QString& folder, const char* theme, const char* language) {
  const Shot shots[] = {
      {"branchreview-findings", Scene::Findings},
      {"branchreview-restored", Scene::Restored},
      {"branchreview-nobase", Scene::NoBase},
  };
  int failures = 0;
  for (const Shot& shot : shots) {
    QTemporaryDir dir;
    const QString work = dir.path() + "/parser";
    if (!dir.isValid() || !makeRepo(work)) {
      std::fprintf(stderr, "could not make the repository for %s\n", shot.name);
      ++failures;
      continue;
    }
    FakeHost host;
    service::Services services = gitServices();
    auto ai = scriptedAgent(work, shot.scene);
    services.AI = ai;
    auto app = newRepoApp(host, theme, work.toStdString(), services);
    app->showWorkbenchTab(WorkbenchTab::Changes);
    drain(host);
    app->openBranchReview();
    drain(host);
    if (shot.scene == Scene::Findings) {
      // Sent only after the opening has been drained, so the bases have been answered; the drain
      // that follows lets the scripted reply arrive.
      app->sendBranchReview();
      drain(host);
    }
    WindowView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 900);
    view.show();
    // Repeated because a sync may queue work on the host whose result is drawn by the next one.
    for (int round = 0; round < 3; ++round) {
      view.sync();
      drain(host);
      QApplication::processEvents();
    }
    if (!savePicture(view.grab(), shotFile(folder, shot.name, theme, language))) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
