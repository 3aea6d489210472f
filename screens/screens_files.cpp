// The Files tab over a real repository and the window's real file service:
// the tree with badges, coloured source with a marked line, tab-indented
// code (a Makefile and C indented with tabs), an image, a
// rendered Markdown file, a binary file, content search results, the path
// dialog with an error, and the menus of a tree row and of a name result
// with the editor items of two detected editors.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "service/files/files.h"
#include "service/git.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/kit/chrome_parts.h"
#include "views/test_fakes.h"
#include "views/window/window_view.h"
#include "views/workbench/widgets/image_decode.h"

namespace larkspire::views {
namespace {

bool filesOk(const QString& out) {
  return !out.isNull();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(bytes);
  return true;
}

QByteArray picture() {
  QImage img(240, 160, QImage::Format_ARGB32);
  img.fill(QColor("#2f6fde"));
  QPainter p(&img);
  p.setBrush(QColor("#f4b400"));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPoint(120, 80), 50, 50);
  p.end();
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "PNG");
  return out;
}

bool makeFiles(const QString& root, const QString& work) {
  if (!filesOk(git(root, {"init", "-q", "-b", "main", work})) ||
      !filesOk(git(work, {"config", "user.name", "Ada Lovelace"})) ||
      !filesOk(git(work, {"config", "user.email", "ada@example.com"}))) {
    return false;
  }
  const QByteArray source =
      "#include <string>\n\n// Greets the user by name.\nclass Greeter {\n public:\n"
      "  std::string greet(const std::string& name) const {\n"
      "    return \"Hello, \" + name + \"!\";\n  }\n  int count = 42;\n};\n";
  const QByteArray readme =
      "# Larkspire\n\nA local-first **Git workbench**.\n\n![logo](docs/logo.png)\n\n"
      "## Build\n\n```sh\ncmake --preset dev\n```\n\n> Keep it small.\n";
  const QByteArray makefile =
      "CC ?= cc\nCFLAGS = -O2 -Wall\n\n.PHONY: all clean\n\nall: app\n\n"
      "app: main.o util.o\n\t$(CC) $(CFLAGS) -o $@ $^\n\n"
      "%.o: %.c\n\t$(CC) $(CFLAGS) -c $<\t# one object per source\n\n"
      "clean:\n\trm -f app *.o\n";
  const QByteArray util =
      "#include \"util.h\"\n\nint clamp(int v, int lo, int hi)\n{\n\tif (v < lo)\n"
      "\t\treturn lo;\n\tif (v > hi)\n\t\treturn hi;\n\treturn v;\t/* in range */\n}\n";
  QByteArray blob(512, '\0');
  for (int i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 7);
  return writeFile(work + "/src/greeter.cpp", source) && writeFile(work + "/README.md", readme) &&
         writeFile(work + "/docs/logo.png", picture()) &&
         writeFile(work + "/data/blob.bin", blob) && writeFile(work + "/Makefile", makefile) &&
         writeFile(work + "/src/util.c", util) &&
         writeFile(work + "/src/main.cpp", "int main() { return 0; }\n") &&
         filesOk(git(work, {"add", "-A"})) && filesOk(git(work, {"commit", "-q", "-m", "seed"})) &&
         writeFile(work + "/src/greeter.cpp", source + "// changed\n") &&
         writeFile(work + "/src/notes.txt", "new\n") &&
         filesOk(git(work, {"rm", "-q", "src/main.cpp"}));
}

struct FilesShot {
  const char* name;
  std::function<void(App&, FakeHost&)> arrange;
  // When set, the context menu of the row menuRow picks in this list
  // ("filesTree" or "filesMatches") is drawn open over the window.
  const char* menuList = nullptr;
  std::function<int(const App&)> menuRow = {};
};

void open(App& a, FakeHost& host, const std::string& path) {
  for (const std::string& dir : filesAncestors(path + "/x")) a.filesExpanded[dir] = true;
  a.reloadFilesRoot();
  drain(host);
}

void show(App& a, FakeHost& host, const std::string& path, int64_t line = 0) {
  a.selectFilesPath(path, line);
  drain(host);
}

int treeRowOf(const App& a, const std::string& path) {
  for (size_t i = 0; i < a.filesRows.size(); ++i) {
    if (a.filesRows[i].Path == path) return static_cast<int>(i);
  }
  return -1;
}

// The window with the context menu of a row of the list open, as a right
// click opens it: the row's menu is asked for first (a tree row becomes the
// selection), then the menu is laid over the window where it opened (the
// offscreen screen is smaller than the window, so it is drawn, not placed).
bool saveMenuShot(App& app, FakeHost& host, const FilesShot& shot, const QString& folder,
                  const char* theme, const char* language) {
  WindowView view(app);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(1300, 820);
  view.show();
  settle(view, host);
  auto* list = view.findChild<QListView*>(shot.menuList);
  const int row = shot.menuRow(app);
  if (!list || row < 0 || row >= list->model()->rowCount()) {
    std::fprintf(stderr, "%s: no row to open a menu on\n", shot.name);
    return false;
  }
  const std::vector<MenuItem> items = std::string_view(shot.menuList) == "filesTree"
                                          ? app.filesRowMenu(row)
                                          : app.filesMatchMenu(row);
  settle(view, host);
  QPixmap pixmap = view.grab();
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  const QPoint at = list->viewport()->mapTo(&view, QPoint(rect.left() + 96, rect.center().y()));
  QMenu menu(list);
  fillMenu(menu, items, {});
  menu.popup(view.mapToGlobal(at));
  QApplication::processEvents();
  QPainter(&pixmap).drawPixmap(at, menu.grab());
  menu.hide();
  return savePicture(pixmap, shotFile(folder, shot.name, theme, language));
}

}  // namespace

int renderFiles(const QString& folder, const char* theme, const char* language) {
  QTemporaryDir dir;
  const QString work = dir.path() + "/larkspire";
  if (!dir.isValid() || !makeFiles(dir.path(), work)) {
    std::fprintf(stderr, "could not make the files repository\n");
    return 1;
  }
  const FilesShot shots[] = {
      {"files-tree",
       [](App& a, FakeHost& host) {
         open(a, host, "src");
         open(a, host, "docs");
         a.cutSelectedFiles();
         a.selectFilesRow(1);
         a.copySelectedFiles();
         drain(host);
       }},
      {"files-text", [](App& a, FakeHost& host) { show(a, host, "src/greeter.cpp", 7); }},
      // Tabs reach their stops, as in the diff: no marker stands for them.
      {"files-tabs-makefile", [](App& a, FakeHost& host) { show(a, host, "Makefile"); }},
      {"files-tabs-code",
       [](App& a, FakeHost& host) {
         open(a, host, "src");
         show(a, host, "src/util.c", 6);
       }},
      {"files-image", [](App& a, FakeHost& host) { show(a, host, "docs/logo.png"); }},
      {"files-markdown",
       [](App& a, FakeHost& host) {
         a.filesMarkdownRendered = true;
         show(a, host, "README.md");
       }},
      {"files-binary", [](App& a, FakeHost& host) { show(a, host, "data/blob.bin"); }},
      {"files-search",
       [](App& a, FakeHost& host) {
         a.filesSearchContent = true;
         a.filesQuery = "name";
         a.onFilesQueryChanged(std::chrono::steady_clock::now());
         a.runFilesSearch();
         drain(host);
         if (!a.filesMatches.empty()) a.openFilesSearchHit(a.filesMatches[0]);
         drain(host);
       }},
      // Two editors detected and no choice yet: the first is ticked.
      {"files-row-menu", [](App& a, FakeHost& host) { show(a, host, "src/greeter.cpp"); },
       "filesTree", [](const App& a) { return treeRowOf(a, "src/greeter.cpp"); }},
      // The system default remembered: it is ticked.
      {"files-name-menu",
       [](App& a, FakeHost& host) {
         a.gitExternalEditor = "system";
         a.filesSearchContent = false;
         a.filesQuery = "greeter";
         a.onFilesQueryChanged(std::chrono::steady_clock::now());
         a.runFilesSearch();
         drain(host);
       },
       "filesMatches", [](const App& a) { return a.filesMatches.empty() ? -1 : 0; }},
      {"files-path-error",
       [](App& a, FakeHost& host) {
         open(a, host, "src");
         a.openFilesPathDialogAt("new-file", "src");
         a.filesPathDraft = "src/greeter.cpp";
         a.submitFilesPathDialog();
         drain(host);
       }},
  };
  int failures = 0;
  for (const FilesShot& shot : shots) {
    FakeHost host;
    Services services;
    auto parts = service::DefaultGitParts(nullptr, nullptr, {});
    services.Git = service::Git::NewGit(nullptr, nullptr, {}, parts);
    services.Files = std::make_shared<service::Files>(parts.Repos, logging::SLogger());
    services.Editors = std::make_shared<FakeEditors>(
        std::vector<model::Editor>{{"vscode", "Visual Studio Code"}, {"zed", "Zed"}});
    auto app = newRepoApp(host, theme, work.toStdString(), services);
    app->imageDecoder = qtImageDecoder();  // as the window installs it
    app->showWorkbenchTab(WorkbenchTab::Files);
    drain(host);
    if (app->filesRows.empty()) {
      std::fprintf(stderr, "%s: the tree did not load\n", shot.name);
      ++failures;
      continue;
    }
    shot.arrange(*app, host);
    drain(host);
    app->clearToast();
    if (shot.menuList) {
      if (!saveMenuShot(*app, host, shot, folder, theme, language)) ++failures;
      continue;
    }
    if (!saveWindowShot(*app, host, {1300, 820}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views
