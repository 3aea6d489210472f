// The change review modal over a real repository: the file list with its
// folders and risk chips, a review streaming in, and the finished review
// with its scope, receipt, stale note and evidence.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "screens_repo.h"
#include "screens_window.h"
#include "service/api/services.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/plain_ai_fake.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

// Draws the change review modal in three scenes, each over a fresh one-commit repository, without
// running an agent. The git services are real, but the AI service is replaced by a fake with a
// fixed change map, so the listed files do not come from the repository. After the modal has
// opened, the scene writes its review text and receipt straight into the app's fields. The window
// is then laid out off screen and grabbed, and a failed scene is counted while the others go on.
model::ChangeReview change(std::string path, std::string dir, int64_t add, int64_t del,
                           std::vector<std::string> risks = {}) {
  model::ChangeReview c;
  c.Path = std::move(path);
  c.Dir = std::move(dir);
  c.Additions = add;
  c.Deletions = del;
  c.Risks = std::move(risks);
  return c;
}

// An agent service whose change map is fixed: the pictures set the rest.
class ScreensReview : public PlainAI, public service::AIReviewAPI {
 public:
  // Ignores the repository and returns the same seven files each time: five with one risk chip
  // each, and two, README.md and web/index.html, with none.
  base::Result<model::ChangeMap> ReviewMap(const base::Context&, std::string_view) override {
    model::ChangeMap m;
    m.Changes = {
        change("README.md", ".", 12, 3),
        change("src/parser.cpp", "src", 48, 17, {"large"}),
        change("src/lexer.ts", "src", 9, 2, {"test-missing"}),
        change("src/config/.env.local", "src/config", 2, 0, {"secret"}),
        change("assets/logo.png", "assets", 0, 0, {"binary"}),
        change("web/dist/app.min.js", "web/dist", 1, 1, {"generated"}),
        change("web/index.html", "web", 4, 4),
    };
    // Counted from the list, so adding a change above keeps the total right.
    m.Files = static_cast<int64_t>(m.Changes.size());
    return m;
  }
  // Gives the same value for every set of paths; the stale note is switched on by the Output scene
  // instead.
  base::Result<std::string> ReviewFingerprint(const base::Context&, std::string_view,
                                              const std::vector<std::string>&) override {
    return std::string();
  }
  base::Result<model::AIScope> ReviewScope(const base::Context&, std::string_view,
                                           const std::vector<std::string>&) override {
    return model::AIScope{};
  }
  // Never calls the event function, so no text arrives from here; the Streaming scene fills in the
  // partial reply itself.
  service::ChangeReviewRun ReviewChangesStream(const base::Context&, std::string_view,
                                               const std::vector<std::string>&,
                                               const service::AIEventFunc&) override {
    return {};
  }
};

// One commit is enough to give the repository a HEAD; the path exists first because git() runs
// inside it.
bool makeRepo(const QString& work) {
  return QDir().mkpath(work) && !git(work, {"init", "-q", "-b", "main", work}).isNull() &&
         commit(work, "src/parser.cpp", "Read the configuration file once at start-up");
}

enum class Scene { List, Streaming, Output };

// The reply mixes headings, bullets, a numbered list and an HTML tag, so the picture shows how
// each is drawn.
const char* kReview =
    "## Summary\n"
    "The parser keeps the line of every entry and the lexer gains a token for comments.\n\n"
    "## Risks\n"
    "- src/lexer.ts has no test beside it (inference: none was changed).\n"
    "- <b>markup</b> in a reply stays plain text.\n\n"
    "## Suggested checks\n"
    "- Parse a file with a comment on its last line.\n\n"
    "## Suggested commit groups\n"
    "1. feat(parser): keep line numbers — src/parser.cpp\n"
    "2. feat(lexer): comment tokens — src/lexer.ts\n";

}  // namespace

int renderReview(const QString& folder, const char* theme, const char* language) {
  const struct {
    const char* name;
    Scene scene;
  } shots[] = {
      {"review-list", Scene::List},
      {"review-streaming", Scene::Streaming},
      {"review-output", Scene::Output},
  };
  int failures = 0;
  for (const auto& shot : shots) {
    QTemporaryDir dir;
    const QString work = dir.path() + "/parser";
    if (!dir.isValid() || !makeRepo(work)) {
      std::fprintf(stderr, "could not make the repository for %s\n", shot.name);
      ++failures;
      continue;
    }
    FakeHost host;
    service::Services services = gitServices();
    // Set before the app is created, because the services are handed over at that point.
    services.AI = std::make_shared<ScreensReview>();
    auto app = newRepoApp(host, theme, work.toStdString(), services);
    app->showWorkbenchTab(WorkbenchTab::Changes);
    drain(host);
    app->openReview();
    drain(host);
    // The scene's values go in after openReview and the drain, so they are written over whatever
    // opening the modal set.
    switch (shot.scene) {
      case Scene::List:
        break;
      case Scene::Streaming:
        app->reviewBusy = true;
        app->reviewStatus = "Reading src/parser.cpp";
        // The first 260 bytes end inside the checks section, after "- Parse a file with a ", so
        // the reply visibly stops mid-sentence. Everything before the cut is ASCII; the long
        // dashes, which take several bytes, come later. Keep that in mind when changing the text
        // or the length.
        app->reviewStream = std::string(kReview).substr(0, 260);
        break;
      case Scene::Output:
        app->reviewOutput = kReview;
        // The sizes are 18 KiB out of a limit of 96 KiB, and the 3 files match the three listed in
        // the receipt below.
        app->reviewScope = {
            .Files = 3, .Bytes = 18'432, .Truncated = true, .FilesLimit = 40, .BytesLimit = 98'304};
        app->reviewReceipt.Digest =
            "5f2a9c01d4e6b7a8c9d0e1f2a3b4c5d6e7f8a9b0c1d2e3f4a5b6c7d8e9f0a1b2";
        app->reviewReceipt.Files = {{.Path = "README.md", .Digest = {}, .Staged = false},
                                    {.Path = "src/parser.cpp", .Digest = {}, .Staged = false},
                                    {.Path = "src/lexer.ts", .Digest = {}, .Staged = false}};
        app->reviewReceipt.Agent = "claude-code-acp";
        app->reviewReceipt.Model = "sonnet";
        app->reviewStale = true;
        break;
    }
    WindowView view(*app);
    // Lets show() lay out and polish the widgets without a window appearing on the desktop.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1400, 900);
    view.show();
    // A sync can queue work and handled events can change the view again, so the round is repeated
    // before the grab.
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
