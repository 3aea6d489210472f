// The AI rail over a real repository: idle, without an agent, while the
// agent streams, with a suggestion and as the narrow window's overlay; the
// "ai-commit" confirmation measuring and ready; the explanation modal.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "screens_repo.h"
#include "screens_window.h"
#include "service/api/services.h"
#include "views/ai/confirms.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/plain_ai_fake.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

// Renders one picture per entry of a shot table. For each entry a temporary repository is built
// with write() and makeRepo(), an app is opened on it over a fake host, the scene's AI state is
// put into that app, and an off-screen window is drawn and saved. Repository, host, app and window
// are made anew in each pass, so one failure is counted and the remaining pictures are still
// tried. The scene is set only after the status, the selection and the history have been drained.
bool write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

// The chain stops at the first step that fails; git() reports failure as a null string, so a quiet
// command's empty output still passes. The order matters: the last write() replaces a file that is
// already committed, and the add then leaves that new text staged.
bool makeRepo(const QString& work) {
  return QDir().mkpath(work) && !git(work, {"init", "-q", "-b", "main", work}).isNull() &&
         commit(work, "src/parser.cpp", "Read the configuration file once at start-up") &&
         commit(work, "README.md", "Describe how the parser reports its errors") &&
         commit(work, "src/parser.cpp", "Keep the line numbers of every parsed entry") &&
         write(work + "/src/parser.cpp", "// parse\nint parse(const char* text);\n") &&
         !git(work, {"add", "--", "src/parser.cpp"}).isNull();
}

enum class Scene { Idle, Unconfigured, Streaming, Suggestion, Overlay, Measuring, Ready, Explain };

struct Shot {
  const char* name;
  Scene scene;
  // Entries that give only a name and a scene get this width; the overlay entry passes 1180 and
  // reuses the suggestion scene.
  int width = 1600;
};

}  // namespace

int renderAI(const QString& folder, const char* theme, const char* language) {
  const Shot shots[] = {
      {"ai-rail-idle", Scene::Idle},
      {"ai-rail-unconfigured", Scene::Unconfigured},
      {"ai-rail-streaming", Scene::Streaming},
      {"ai-rail-suggestion", Scene::Suggestion},
      {"ai-rail-overlay", Scene::Suggestion, 1180},
      {"ai-commit-measuring", Scene::Measuring},
      {"ai-commit-ready", Scene::Ready},
      {"ai-explain", Scene::Explain},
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
    // Replaced before newRepoApp() receives the services; the flag is false for the unconfigured
    // scene alone.
    services.AI = std::make_shared<PlainAI>(shot.scene != Scene::Unconfigured);
    auto app = newRepoApp(host, theme, work.toStdString(), services);
    app->showWorkbenchTab(WorkbenchTab::Changes);
    drain(host);
    app->selectFirstGitRow();
    drain(host);
    app->reloadHistory();
    drain(host);
    app->aiRailOpen = true;
    switch (shot.scene) {
      case Scene::Idle:
      case Scene::Unconfigured:
      case Scene::Overlay:
        break;
      case Scene::Streaming:
        app->aiBusy = true;
        app->aiStatus = "Reading src/parser.cpp";
        // The cuts fall inside the subject line and after its blank line, as a stream may split
        // them. Nothing here resets aiBusy, so the picture shows a reply still under way.
        for (const char* chunk : {"feat(parser): keep ", "line numbers of parsed entries\n\n",
                                  "Each entry now remembers the line it came from, so "
                                  "errors can point at it."}) {
          app->applyAIEvent({.Kind = "message", .Text = chunk, .Title = {}, .Status = {}});
        }
        break;
      case Scene::Suggestion:
        app->aiPreview =
            "feat(parser): keep line numbers of parsed "
            "entries\n\nEach entry now remembers "
            "the line it came from, so errors can point at it.";
        // The text is assigned directly, so its revision has to be moved on by hand too.
        ++app->aiPreviewRevision;
        break;
      case Scene::Measuring:
        // The same confirmation as in Ready, but with aiScope and aiScopeReady left untouched.
        app->requestConfirm(views::ai::ConfirmAICommit{});
        break;
      case Scene::Ready:
        // Truncated is set by hand, not worked out: 1 of 40 files and 1536 of 98304 bytes are far
        // below the limits.
        app->aiScope = {
            .Files = 1, .Bytes = 1536, .Truncated = true, .FilesLimit = 40, .BytesLimit = 98'304};
        app->aiScopeReady = true;
        app->requestConfirm(views::ai::ConfirmAICommit{});
        break;
      case Scene::Explain:
        app->aiOpen = true;
        app->aiOutput =
            "This change declares parse() in src/parser.cpp without "
            "defining it.\n\n"
            "- The function takes the whole configuration text.\n"
            "- Callers get an int; <b>markup</b> stays plain text.\n";
        break;
    }
    WindowView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(shot.width, 820);
    view.show();
    // A sync can ask the host for work whose result only a later sync draws, hence several rounds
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
