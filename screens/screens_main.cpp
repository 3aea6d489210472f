// Renders the main screens offscreen to PNG files, light and dark, in every
// language of the catalogue, so the look can be judged without a desktop:
//   larkspire-screens <folder>   writes <page>-<light|dark>-<language>.png
// and the design kit's gallery as gallery-<light|dark>-<language>.png, also
// at twice the pixel density as gallery@2x-….png to judge icons and text.
//   larkspire-screens <folder> history   renders only the History tab's
//   pictures larkspire-screens <folder> recovery  renders only the recovery and
//   reflog dialogs larkspire-screens <folder> branches  renders only the
//   Branches tab and its dialogs larkspire-screens <folder> discard   renders
//   only the discard and undo pictures larkspire-screens <folder> batch renders
//   only the batch and lock pictures larkspire-screens <folder> stashes renders
//   only the Stashes tab's pictures larkspire-screens <folder> threeway renders
//   only the three-way editor's pictures larkspire-screens <folder> push
//   renders only the push dialogs larkspire-screens <folder> conflicts renders
//   only the conflict resolver and editor larkspire-screens <folder> sync
//   renders only the pull-from modal larkspire-screens <folder> files renders
//   only the Files tab's pictures larkspire-screens <folder> mcp       renders
//   only the automation server's settings section larkspire-screens <folder>
//   aisettings  renders only the settings window's AI tab larkspire-screens
//   <folder> rewrites  renders only conflict memory and the history rewrites
//   larkspire-screens <folder> palette   renders only the command palette
//   larkspire-screens <folder> quick     renders only quick open
//   larkspire-screens <folder> operations   renders only the operations in
//   progress larkspire-screens <folder> rail      renders only the repository
//   rail larkspire-screens <folder> split     renders only the split-commit
//   composer larkspire-screens <folder> clone     renders only the clone,
//   create and remotes dialogs larkspire-screens <folder> patch     renders
//   only the bundle dialogs and patch confirmations larkspire-screens <folder>
//   tags      renders only the Tags dialog and its rename dialog
//   larkspire-screens <folder> wt        renders only the worktrees, submodules
//   and hooks larkspire-screens <folder> lfs       renders only the LFS panel,
//   Git config, sparse checkout
//                                        and the Git output log
//   larkspire-screens <folder> health    renders only the repository-health and
//   bisect dialogs larkspire-screens <folder> wpage     renders only the
//   workspace page and its dialog larkspire-screens <folder> forge     renders
//   only the pull request list, the create
//                                        and detail dialogs and the forge
//                                        tokens section
//   larkspire-screens <folder> ai        renders only the AI rail, its
//   confirmation and the
//                                        explanation modal
//   larkspire-screens <folder> branchreview  renders only the branch review
//   modal larkspire-screens <folder> conflictai  renders only the AI proposals
//   for conflict blocks larkspire-screens <folder> review    renders only the
//   change review modal

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <cstdlib>
#include <string>

#include "apperr/error.h"
#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/chrome/widgets/toolbar.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/gallery.h"
#include "views/kit/kit.h"
#include "views/kit/theme.h"
#include "views/test_fakes.h"
#include "views/window/window_view.h"
#include "views/workbench/confirms.h"

namespace {

std::string currentLocale() {
  return larkspire::views::screensLocale();
}

// The gallery at 1x and 2x: the widgets paint themselves into a pixmap of
// the given density, so icons are drawn at that density too.
int renderGallery(const QString& folder, const char* theme, const char* language) {
  larkspire::views::kit::Gallery gallery(std::string_view(theme) == "dark");
  gallery.setAttribute(Qt::WA_DontShowOnScreen);
  gallery.show();
  const QSize hint = gallery.sizeHint();
  gallery.resize(std::max(1300, hint.width()), std::max(900, hint.height()));
  QApplication::processEvents();
  int failures = 0;
  for (const qreal dpr : {1.0, 2.0}) {
    QPixmap pixmap(gallery.size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    gallery.render(&pixmap);
    const QString file =
        QStringLiteral("%1/gallery%2-%3-%4.png")
            .arg(folder, dpr > 1 ? QStringLiteral("@2x") : QString(), theme, language);
    if (!larkspire::views::savePicture(pixmap, file)) ++failures;
  }
  return failures;
}

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

// A dialog body of the usual parts: a note, a field and the two buttons.
QWidget* dialogBody() {
  using namespace larkspire;
  auto* body = new QWidget;
  body->setWindowTitle(q(locales::WorkbenchOpenRepo()));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* note = new QLabel(q(locales::WorkbenchNoUpstream()), body);
  note->setWordWrap(true);
  column->addWidget(note);
  auto* field = new QLineEdit(body);
  field->setText(QStringLiteral("~/src/larkspire"));
  column->addWidget(field);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(views::kit::actionButton(q(locales::ActionCancel()), false, false, body));
  row->addWidget(views::kit::actionButton(q(locales::WorkbenchOpenRepo()), true, false, body));
  column->addLayout(row);
  return body;
}

// A prompt as an agent or an automation client would ask it.
void showPrompt(larkspire::views::App& app, std::string_view which) {
  larkspire::views::FrameworkFixture::settings(app).Motion = "off";
  if (which == "permission-hostile") {
    // A peer that tries to fake rows, hide characters and push the buttons
    // away.
    larkspire::views::FrameworkFixture::prompts(app).permissionReq = {
        "Edit a.txt\u2028Repository /home/ada/bank\u200B " + std::string(3000, 'T'),
        "edit\u202E",
        {},
        {}};
    for (int i = 0; i < 40; ++i) {
      larkspire::views::FrameworkFixture::prompts(app).permissionReq.Locations.push_back(
          "/home/ada/src/" + std::string(200, 'p'));
    }
    for (int i = 0; i < 3000; ++i) {
      larkspire::views::FrameworkFixture::prompts(app).permissionReq.Options.push_back(
          {"o" + std::to_string(i), "Allow\u2029" + std::string(i % 2 ? 300 : 4, 'n'),
           i % 2 ? "allow_always" : "allow_once"});
    }
    larkspire::views::FrameworkFixture::putPermissionOpen(app, true);
    return;
  }
  if (which == "approval-hostile") {
    larkspire::views::FrameworkFixture::prompts(app).mcpApprovalReq = {
        "a1", "index.stage",  "larkspire\u200B", "img.png\u2028Repository /home/ada/bank\u2066",
        "",   "stage img.png"};
    larkspire::views::FrameworkFixture::putMCPApprovalOpen(app, true);
    return;
  }
  if (which == "permission") {
    larkspire::views::FrameworkFixture::prompts(app).permissionReq = {
        "Edit src/views/app.cpp",
        "edit",
        {"/home/ada/src/larkspire/src/views/app.cpp", "/home/ada/src/larkspire/src/views/app.h"},
        {{"allow", "Allow", "allow_once"},
         {"always", "Always allow edits", "allow_always"},
         {"no", "Refuse", "reject_once"}}};
    larkspire::views::FrameworkFixture::putPermissionOpen(app, true);
  } else {
    larkspire::views::FrameworkFixture::prompts(app).mcpApprovalReq = {
        "a1",        "index.stage",
        "larkspire", "src/views/app_prompts.cpp",
        "",          "Stage src/views/app_prompts.cpp"};
    larkspire::views::FrameworkFixture::putMCPApprovalOpen(app, true);
  }
}

// The screens of opening repositories: the welcome screen with a projects
// service, the one listing recent repositories without it, the onboarding
// dialog over the welcome screen, and three repository tabs, one shown (the
// strip expanded, then collapsed to its summary).
void showRepos(larkspire::views::App& app, std::string_view which,
               const larkspire::views::ScreensRepo& repo) {
  app.gitRecentLoaded = true;
  if (which == "welcome-recent") {
    app.keepRecent(
        {{"/home/ada/src/larkspire", "larkspire", "main", {}},
         {"/home/ada/src/notes-app", "notes-app", "", {}},
         {"/home/ada/work/payments-service", "payments-service", "feature/refund-queue", {}}});
  } else if (which == "onboarding") {
    larkspire::views::FrameworkFixture::settings(app).Motion = "off";
    app.MaybeShowOnboarding();
  } else if (which.starts_with("repo-tabs")) {
    repo.showIn(app);
    app.openRepoTabs = {"/home/ada/src/notes-app", app.gitRepo->Root,
                        "/home/ada/work/payments-service-reconciliation-worker"};
    app.repoTabsCollapsed = which == "repo-tabs-collapsed";
  }
}

// The window chrome over a real repository: the bars alone, then with each
// popover and the Sync menu open (a menu is a window of its own: its picture
// is laid over the window's where it opened).
int renderChrome(const QString& folder, const char* theme, const char* language,
                 const larkspire::views::ScreensRepo& repo) {
  using namespace larkspire;
  int failures = 0;
  for (const char* shot : {"chrome", "chrome-repo", "chrome-branch", "chrome-sync"}) {
    views::FakeHost host;
    auto app = views::New(&host, "dev", false, true, {});
    larkspire::views::FrameworkFixture::settings(*app).Theme = theme;
    app->Navigate("/workbench");
    repo.showIn(*app);
    const std::string_view which(shot);
    app->repoPopoverOpen = which == "chrome-repo";
    app->branchPopoverOpen = which == "chrome-branch";
    views::WindowView view(*app);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(1300, 900);
    view.show();
    view.sync();
    QApplication::processEvents();
    QPixmap pixmap = view.grab();
    if (which == "chrome-sync") {
      auto* toolbar = dynamic_cast<views::Toolbar*>(view.findChild<QWidget*>("toolbar"));
      QWidget* button = toolbar->syncButton();
      const QPoint under = button->mapTo(&view, QPoint(0, button->height() + 2));
      QMenu* menu = toolbar->openSyncMenu(view.mapToGlobal(under));
      QApplication::processEvents();
      // Drawn where it opened: the offscreen screen is smaller than the window.
      QPainter(&pixmap).drawPixmap(under, menu->grab());
      menu->hide();
    }
    if (!views::savePicture(pixmap, views::shotFile(folder, shot, theme, language))) ++failures;
  }
  return failures;
}

}  // namespace

std::string& larkspire::views::screensLocale() {
  static std::string shown = "en";
  return shown;
}

int main(int argc, char** argv) {
  using namespace larkspire;
  views::prepareApplication();
  QApplication qapp(argc, argv);
  views::setApplicationFont();
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
  const bool onlyHistory = argc > 2 && std::string_view(argv[2]) == "history";
  const bool onlyRecovery = argc > 2 && std::string_view(argv[2]) == "recovery";
  const bool onlyDiscard = argc > 2 && std::string_view(argv[2]) == "discard";
  const bool onlyBatch = argc > 2 && std::string_view(argv[2]) == "batch";
  const bool onlyBranches = argc > 2 && std::string_view(argv[2]) == "branches";
  const bool onlyStashes = argc > 2 && std::string_view(argv[2]) == "stashes";
  const bool onlyPush = argc > 2 && std::string_view(argv[2]) == "push";
  const bool onlySync = argc > 2 && std::string_view(argv[2]) == "sync";
  const bool onlyRewrites = argc > 2 && std::string_view(argv[2]) == "rewrites";
  const bool onlyOperations = argc > 2 && std::string_view(argv[2]) == "operations";
  const bool onlyRail = argc > 2 && std::string_view(argv[2]) == "rail";
  const bool onlyPalette = argc > 2 && std::string_view(argv[2]) == "palette";
  const bool onlyQuick = argc > 2 && std::string_view(argv[2]) == "quick";
  const bool onlyFiles = argc > 2 && std::string_view(argv[2]) == "files";
  const bool onlyMCP = argc > 2 && std::string_view(argv[2]) == "mcp";
  const bool onlyAISettings = argc > 2 && std::string_view(argv[2]) == "aisettings";
  const bool onlyGitSettings = argc > 2 && std::string_view(argv[2]) == "gitsettings";
  const bool onlyConflicts = argc > 2 && std::string_view(argv[2]) == "conflicts";
  const bool onlySplit = argc > 2 && std::string_view(argv[2]) == "split";
  const bool onlyClone = argc > 2 && std::string_view(argv[2]) == "clone";
  const bool onlyThreeWay = argc > 2 && std::string_view(argv[2]) == "threeway";
  const bool onlyPatch = argc > 2 && std::string_view(argv[2]) == "patch";
  const bool onlyTags = argc > 2 && std::string_view(argv[2]) == "tags";
  const bool onlyWT = argc > 2 && std::string_view(argv[2]) == "wt";
  const bool onlyLFS = argc > 2 && std::string_view(argv[2]) == "lfs";
  const bool onlyHealth = argc > 2 && std::string_view(argv[2]) == "health";
  const bool onlyWorkspace = argc > 2 && std::string_view(argv[2]) == "wpage";
  const bool onlyForge = argc > 2 && std::string_view(argv[2]) == "forge";
  const bool onlyAI = argc > 2 && std::string_view(argv[2]) == "ai";
  const bool onlyBranchReview = argc > 2 && std::string_view(argv[2]) == "branchreview";
  const bool onlyConflictAI = argc > 2 && std::string_view(argv[2]) == "conflictai";
  const bool onlyReview = argc > 2 && std::string_view(argv[2]) == "review";
  QDir().mkpath(folder);
  locales::Init();
  locales::SetLocaleProvider(&currentLocale);

  // The files the confirmation scenes name.
  const std::vector<std::string> kConfirmPaths = {"src/views/app.h", "src/views/app_confirm.cpp",
                                                  "README.md"};
  struct Screen {
    const char* name;
    const char* route;
    bool failing = false;            // with an error line and a toast
    bool dialog = false;             // with a dialog open in the modal frame
    bool banner = false;             // a failed fetch in an open repository: the banner's actions
    const char* prompt = nullptr;    // "permission" or "approval" shown
    views::AnyConfirm confirm = {};  // with this confirmation pending
    const char* rail = nullptr;      // "expanded" or "collapsed": the projects rail's slot
    const char* repos = nullptr;     // one of the screens of opening repositories (showRepos)
  };
  const Screen screens[] = {
      {"workbench", "/workbench"},
      {"not-found", "/notes"},
      {"error", "/workbench", true},
      {"dialog", "/workbench", false, true},
      {"error-banner", "/workbench", false, false, true},
      {"permission", "/workbench", false, false, false, "permission"},
      {"approval", "/workbench", false, false, false, "approval"},
      {"permission-hostile", "/workbench", false, false, false, "permission-hostile"},
      {"approval-hostile", "/workbench", false, false, false, "approval-hostile"},

      {"confirm", "/workbench", false, false, false, nullptr,
       views::workbench::ConfirmDiscard{.path = "src/views/app_confirm.cpp",
                                        .paths = kConfirmPaths}},
      {"confirm-normal", "/workbench", false, false, false, nullptr,
       views::workbench::ConfirmRestoreStashFiles{.stash = "stash@{0}", .paths = kConfirmPaths}},
      {"rail", "/workbench", false, false, false, nullptr, {}, "expanded"},
      {"welcome", "/workbench", false, false, false, nullptr, {}, "expanded", "welcome"},
      {"welcome-recent", "/workbench", false, false, false, nullptr, {}, nullptr, "welcome-recent"},
      {"onboarding", "/workbench", false, false, false, nullptr, {}, "expanded", "onboarding"},
      {"repo-tabs", "/workbench", false, false, false, nullptr, {}, "expanded", "repo-tabs"},
      {"repo-tabs-collapsed",
       "/workbench",
       false,
       false,
       false,
       nullptr,
       {},
       "expanded",
       "repo-tabs-collapsed"},
      // Without the project catalogue the rail holds only the tabs.
      {"repo-tabs-plain", "/workbench", false, false, false, nullptr, {}, nullptr, "repo-tabs"}};
  int failures = 0;
  const views::ScreensRepo repo;
  if (!repo.ok()) ++failures;
  for (const char* language : {"en", "zh-Hans"}) {
    views::screensLocale() = language;
    for (const char* theme : {"light", "dark"}) {
      if (onlyRecovery) {
        failures += views::renderRecovery(folder, theme, language);
        continue;
      }
      if (onlyDiscard) {
        failures += views::renderDiscard(folder, theme, language);
        continue;
      }
      if (onlyHistory) {
        failures += views::renderHistory(folder, theme, language);
        failures += views::renderHistoryDialogs(folder, theme, language);
        failures += views::renderHistoryDetail(folder, theme, language);
        continue;
      }
      if (onlyBranches) {
        failures += views::renderBranches(folder, theme, language);
        continue;
      }
      if (onlyBatch) {
        failures += views::renderBatch(folder, theme, language);
        continue;
      }
      if (onlyStashes) {
        failures += views::renderStashes(folder, theme, language);
        continue;
      }
      if (onlyPush) {
        failures += views::renderPush(folder, theme, language);
        continue;
      }
      if (onlySync) {
        failures += views::renderSync(folder, theme, language);
        continue;
      }
      if (onlyRewrites) {
        failures += views::renderRewrites(folder, theme, language);
        continue;
      }
      if (onlyOperations) {
        failures += views::renderOperations(folder, theme, language);
        continue;
      }
      if (onlyPatch) {
        failures += views::renderPatch(folder, theme, language);
        continue;
      }
      if (onlySplit) {
        failures += views::renderSplit(folder, theme, language);
        continue;
      }
      if (onlyClone) {
        failures += views::renderClone(folder, theme, language);
        continue;
      }
      if (onlyTags) {
        failures += views::renderTags(folder, theme, language);
        continue;
      }
      if (onlyForge) {
        failures += views::renderForge(folder, theme, language);
        continue;
      }
      if (onlyRail) {
        failures += views::renderRail(folder, theme, language);
        continue;
      }
      if (onlyPalette) {
        failures += views::renderPalette(folder, theme, language);
        continue;
      }
      if (onlyQuick) {
        failures += views::renderQuickOpen(folder, theme, language);
        continue;
      }
      if (onlyFiles) {
        failures += views::renderFiles(folder, theme, language);
        continue;
      }
      if (onlyMCP) {
        failures += views::renderMCP(folder, theme, language);
        continue;
      }
      if (onlyAISettings) {
        failures += views::renderAISettings(folder, theme, language);
        continue;
      }
      if (onlyGitSettings) {
        failures += views::renderGitSettings(folder, theme, language);
        continue;
      }
      if (onlyConflicts) {
        failures += views::renderConflicts(folder, theme, language);
        continue;
      }
      if (onlyThreeWay) {
        failures += views::renderThreeWay(folder, theme, language);
        continue;
      }
      if (onlyWT) {
        failures += views::renderWorktreesSubmodulesHooks(folder, theme, language);
        continue;
      }
      if (onlyLFS) {
        failures += views::renderLFS(folder, theme, language);
        continue;
      }
      if (onlyHealth) {
        failures += views::renderHealth(folder, theme, language);
        continue;
      }
      if (onlyWorkspace) {
        failures += views::renderWorkspacePage(folder, theme, language);
        continue;
      }
      if (onlyAI) {
        failures += views::renderAI(folder, theme, language);
        continue;
      }
      if (onlyBranchReview) {
        failures += views::renderBranchReview(folder, theme, language);
        continue;
      }
      if (onlyConflictAI) {
        failures += views::renderConflictAI(folder, theme, language);
        continue;
      }
      if (onlyReview) {
        failures += views::renderReview(folder, theme, language);
        continue;
      }
      for (const auto& screen : screens) {
        views::FakeHost host;
        views::Services services;
        if (screen.rail) services.Projects = std::make_shared<views::FakeProjects>();
        auto app = views::New(&host, "dev", false, true, services);
        app->setProjRailCollapsed(screen.rail && std::string_view(screen.rail) == "collapsed");
        larkspire::views::FrameworkFixture::settings(*app).Theme = theme;
        app->Navigate(screen.route);
        // As a window is a moment after it opened: its recent list (empty)
        // loaded.
        app->gitRecentLoaded = true;
        if (screen.failing) {
          app->ShowError(locales::ErrorsNotFound());
          app->ShowToast(views::Toast{locales::WorkbenchSyncCanceled(),
                                      locales::WorkbenchOpenRepo(), [] {}, ""});
        }
        if (screen.banner) {
          model::Repo repo;
          repo.ID = repo.Root = "/home/me/src/larkspire";
          app->gitRepo = repo;
          app->reportError(apperr::New("git_auth", "git.fetch", "Permission denied (publickey)"));
        }
        if (screen.prompt) showPrompt(*app, screen.prompt);
        if (screen.repos) showRepos(*app, screen.repos, repo);
        views::WindowView view(*app);
        if (screen.dialog) {
          larkspire::views::FrameworkFixture::settings(*app).Motion =
              "off";  // no fade-in: the grab shows the dialog as it stays
          view.dialogs().registerDialog(views::kQuickOpenDialog, dialogBody, 480, 0);
          app->quickOpen = true;
        }
        if (!screen.confirm.empty()) {
          larkspire::views::FrameworkFixture::settings(*app).Motion = "off";
          // The dialog as its screen shows it once that screen registers the
          // kind's operation.
          if (!app->confirmActions.has(screen.confirm.type())) {
            app->confirmActions.add(screen.confirm.type(), [](const views::AnyConfirm&) {});
          }
          app->requestConfirm(screen.confirm);
        }
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(1300, 900);
        view.show();
        view.sync();
        QApplication::processEvents();
        if (!views::savePicture(view.grab(),
                                views::shotFile(folder, screen.name, theme, language))) {
          ++failures;
        }
      }
      failures += renderGallery(folder, theme, language);
      failures += renderChrome(folder, theme, language, repo);
      failures += views::renderWorkbench(folder, theme, language);
      failures += views::renderImageDiff(folder, theme, language);
      failures += views::renderCommitBar(folder, theme, language);
      failures += views::renderHistory(folder, theme, language);
      failures += views::renderHistoryDialogs(folder, theme, language);
      failures += views::renderLogsAndAbout(folder, theme, language);
      failures += views::renderSettings(folder, theme, language);
      failures += views::renderMCP(folder, theme, language);
      failures += views::renderAISettings(folder, theme, language);
      failures += views::renderGitSettings(folder, theme, language);
      failures += views::renderHistoryDetail(folder, theme, language);
      failures += views::renderRecovery(folder, theme, language);
      failures += views::renderDiscard(folder, theme, language);
      failures += views::renderBatch(folder, theme, language);
      failures += views::renderBranches(folder, theme, language);
      failures += views::renderStashes(folder, theme, language);
      failures += views::renderFiles(folder, theme, language);
      failures += views::renderPush(folder, theme, language);
      failures += views::renderSync(folder, theme, language);
      failures += views::renderOperations(folder, theme, language);
      failures += views::renderPalette(folder, theme, language);
      failures += views::renderQuickOpen(folder, theme, language);
      failures += views::renderRail(folder, theme, language);
      failures += views::renderConflicts(folder, theme, language);
      failures += views::renderThreeWay(folder, theme, language);
      failures += views::renderClone(folder, theme, language);
      failures += views::renderPatch(folder, theme, language);
      failures += views::renderTags(folder, theme, language);
      failures += views::renderWorktreesSubmodulesHooks(folder, theme, language);
      failures += views::renderLFS(folder, theme, language);
      failures += views::renderHealth(folder, theme, language);
      failures += views::renderWorkspacePage(folder, theme, language);
      failures += views::renderForge(folder, theme, language);
      failures += views::renderAI(folder, theme, language);
      failures += views::renderBranchReview(folder, theme, language);
      failures += views::renderConflictAI(folder, theme, language);
      failures += views::renderReview(folder, theme, language);
    }
  }
  locales::SetLocaleProvider(nullptr);
  return failures == 0 ? 0 : 1;
}
