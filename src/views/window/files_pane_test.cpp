// The Files tab's widgets with other features' parts, offscreen over a real
// repository: the preview's wrap chip and Markdown links act through the
// workbench, and the menus that name a file offer the editor items.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTextBrowser>

#include "locales/catalog_gen.h"
#include "service/files/files.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/test_helpers.h"
#include "views/app.h"
#include "views/files/widgets/files_preview_pane.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/widgets/editor_button.h"
#include "views/git_app_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using Labels = std::vector<std::string>;

class FilesPaneTest : public GitAppOn<QtAppTest> {
 protected:
  FilesPaneTest() {
    FrameworkFixture::services(*app_).Files =
        std::make_shared<service::Files>(svc_.parts.Repos, logging::SLogger());
    repo_.CommitFile("notes.md", "notes\n", "seed");
    app_->openRepo(repo_.Root());
    drain();
    app_->selectWorkbenchTab(WorkbenchTab::Files);
    app_->reloadFilesRoot();
    drain();
  }

  testing::TempRepo repo_;
};

// The preview header's wrap chip and the rendered Markdown's links act
// through the workbench: the chip flips the wrap of every diff and preview
// and saves it; a web link opens, any other link does not.
TEST_F(FilesPaneTest, TheWrapChipAndMarkdownLinksActThroughTheWorkbench) {
  FilesPreviewPane pane(*app_);
  pane.sync();
  auto* chip = pane.findChild<QAbstractButton*>("filesWrapChip");
  ASSERT_NE(chip, nullptr);
  for (const bool want : {true, false}) {
    chip->click();
    drain();
    EXPECT_EQ(app_->gitDiffWrap, want);
    EXPECT_EQ(app_->settings().Git.DiffWrap, want);
  }

  auto* markdown = pane.findChild<QTextBrowser*>();
  ASSERT_NE(markdown, nullptr);
  const struct {
    const char* url;
    bool opened;
  } links[] = {
      {"https://example.com/guide", true},
      {"file:///etc/passwd", false},
      {"docs/other.md", false},
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link.url);
    host_.openedURLs.clear();
    emit markdown->anchorClicked(QUrl(link.url));
    EXPECT_EQ(host_.openedURLs, link.opened ? Labels{link.url} : Labels{});
  }
}

// A menu as the user sees it: "label", "label [x]" or "label [ ]" when it
// can be ticked, "-" for a separator; choose runs the item of a label.
struct FilesShownMenu {
  Labels labels;
  std::function<void(const std::string&)> choose;
};

FilesShownMenu filesShownMenu(App& app, std::vector<MenuItem> items) {
  FilesShownMenu out;
  for (const MenuItem& m : items) {
    out.labels.push_back(m.label.empty() ? "-"
                         : m.checkable   ? m.label + (m.checked ? " [x]" : " [ ]")
                                         : m.label);
  }
  out.choose = [&app, items = std::move(items)](const std::string& label) {
    for (const MenuItem& m : items) {
      if (m.label == label && m.run) return m.run();
    }
    ADD_FAILURE() << "no item " << label;
  };
  return out;
}

FilesShownMenu filesShownMenu(QMenu& menu) {
  FilesShownMenu out;
  for (QAction* a : menu.actions()) {
    const std::string text = a->text().toStdString();
    out.labels.push_back(a->isSeparator()   ? "-"
                         : a->isCheckable() ? text + (a->isChecked() ? " [x]" : " [ ]")
                                            : text);
  }
  out.choose = [&menu](const std::string& label) {
    for (QAction* a : menu.actions()) {
      if (a->text().toStdString() == label) return a->trigger();
    }
    ADD_FAILURE() << "no action " << label;
  };
  return out;
}

// The editor items of the tree's row menu (files only), a name result's menu
// and the preview header's button, over a real repository with the editors
// service standing in for the desktop.
class FilesEditorItemsTest : public QtAppTest {
 protected:
  FilesEditorItemsTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    repo_.Write("src/main.cpp", "int main() {\n  return 0;\n}\n");
    repo_.Write("notes.md", "notes\n");
    repo_.Git({"add", "-A"});
    repo_.Commit("seed");
  }
  void drain() {
    while (host_.Drain() > 0) {
    }
  }
  // A window whose editors service finds editors and whose setting holds
  // choice, showing the repository with src open; no editor detected yet.
  void openWindow(std::vector<model::Editor> editors, const std::string& choice) {
    app_.reset();
    host_.tasks.clear();
    svc_ = service::NewTestService(nullptr, nullptr, {});
    svc_.git->SetOnRepoChange({});
    editors_ = std::make_shared<FakeEditors>(std::move(editors));
    service::Services services;
    services.Git = svc_.git;
    services.Files = std::make_shared<service::Files>(svc_.parts.Repos, logging::SLogger());
    services.Editors = editors_;
    config::Settings settings = config::Default();
    settings.Git.ExternalEditor = choice;
    app_ = newTestApp(&host_, settings, services);
    auto repo = svc_.git->Open(testing::ctx, repo_.Root());
    ASSERT_TRUE(repo);
    app_->gitRepo = *repo;
    app_->selectWorkbenchTab(WorkbenchTab::Files);
    app_->reloadFilesRoot();
    drain();
    app_->toggleFilesDir("src");
    drain();
  }
  int rowOf(const std::string& path) const {
    for (size_t i = 0; i < app_->filesRows.size(); ++i) {
      if (app_->filesRows[i].Path == path) return static_cast<int>(i);
    }
    return -1;
  }
  void search(const std::string& query, bool content) {
    app_->filesSearchContent = content;
    app_->filesQuery = query;
    app_->runFilesSearch();
    drain();
    ASSERT_EQ(app_->filesMatches.size(), 1u) << app_->filesSearchError;
  }
  // The row menu's items around the editor items.
  static Labels rowMenu(const Labels& editorItems) {
    Labels out = {L::WorkbenchFilesNewFile(), L::WorkbenchFilesNewFolder(), "-",
                  L::WorkbenchFilesRename(),  L::WorkbenchFilesDuplicate(), L::WorkbenchFilesCopy(),
                  L::WorkbenchFilesCut(),     L::WorkbenchFilesPaste(),     "-",
                  L::WorkbenchFilesDelete()};
    out.insert(out.end(), editorItems.begin(), editorItems.end());
    out.push_back(L::WorkbenchCopyPath());
    out.push_back(L::WorkbenchReveal());
    return out;
  }
  static Labels resultMenu(const Labels& editorItems) {
    Labels out = {L::WorkbenchCopyPath(), L::WorkbenchReveal()};
    out.insert(out.end(), editorItems.begin(), editorItems.end());
    return out;
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::TempRepo repo_;
  service::TestService svc_;
  std::shared_ptr<FakeEditors> editors_;
  FakeHost host_;
  std::unique_ptr<App> app_;
};

TEST_F(FilesEditorItemsTest, FileMenusOfferTheEditorsAndOpenTheChoiceAtItsLine) {
  const std::vector<model::Editor> two = {{"vscode", "Visual Studio Code"}, {"zed", "Zed"}};
  const std::string code = L::WorkbenchOpenInEditor("Visual Studio Code");
  const std::string zed = L::WorkbenchOpenInEditor("Zed");
  const std::string system = L::WorkbenchOpenSystemDefault();
  struct Case {
    const char* name;
    std::vector<model::Editor> editors;
    std::string setting;
    Labels items;        // the editor items of each menu
    std::string choose;  // the item chosen in each menu
    std::string opener;  // the editor it opens, empty for the system default
    std::string remembered;
  } cases[] = {
      {"no editor: one item, the system default",
       {},
       "",
       {L::WorkbenchOpenExternal()},
       L::WorkbenchOpenExternal(),
       "",
       ""},
      {"two editors and no choice: the first is ticked",
       two,
       "",
       {code + " [x]", zed + " [ ]", system + " [ ]"},
       zed,
       "zed",
       "zed"},
      {"the system default remembered",
       two,
       "system",
       {code + " [ ]", zed + " [ ]", system + " [x]"},
       code,
       "vscode",
       "vscode"},
  };
  const std::string abs = repo_.Path("src/main.cpp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openWindow(c.editors, c.setting);
    ASSERT_EQ(rowOf("src/main.cpp"), 1);

    // A folder's menu has no editor items and detects nothing; a file's
    // menu starts the detection and shows "Open in editor" until it ends.
    EXPECT_EQ(filesShownMenu(*app_, app_->filesRowMenu(rowOf("src"))).labels, rowMenu({}));
    EXPECT_EQ(testing::CountOf(host_.tasks, "editors.detect"), 0);
    EXPECT_EQ(filesShownMenu(*app_, app_->filesRowMenu(rowOf("src/main.cpp"))).labels,
              rowMenu({L::WorkbenchOpenExternal()}));
    EXPECT_EQ(testing::CountOf(host_.tasks, "editors.detect"), 1);
    drain();

    // Each menu in turn, from the setting's choice: its items, then the
    // chosen one opens the file at the menu's line and is remembered.
    struct Opened {
      const char* menu;
      int line;
      std::function<FilesShownMenu()> open;
      Labels want;
    };
    FilesPreviewPane pane(*app_);
    const std::vector<Opened> menus = {
        {"tree row", 0,
         [&] { return filesShownMenu(*app_, app_->filesRowMenu(rowOf("src/main.cpp"))); },
         rowMenu(c.items)},
        {"name result", 0,
         [&] {
           search("main", false);
           return filesShownMenu(*app_, app_->filesMatchMenu(0));
         },
         resultMenu(c.items)},
        {"preview header", 2,
         [&] {
           app_->loadFilesPreviewFrom("src/main.cpp", 2, false);
           drain();
           pane.sync();
           auto* button = pane.editorSlot()->findChild<EditorButton*>();
           if (!button) {
             ADD_FAILURE() << "no editor button";
             return FilesShownMenu{};
           }
           QTest::mouseClick(button, Qt::LeftButton);  // no editor: opens at once
           return c.editors.empty() ? FilesShownMenu{{}, [](const std::string&) {}}
                                    : filesShownMenu(*button->menu());
         },
         c.editors.empty() ? Labels{} : c.items},
    };
    for (const Opened& m : menus) {
      SCOPED_TRACE(m.menu);
      app_->gitExternalEditor = c.setting;
      host_.openedPaths.clear();
      const size_t before = editors_->opened().size();
      FilesShownMenu shown = m.open();
      EXPECT_EQ(shown.labels, m.want);
      shown.choose(c.choose);
      drain();
      EXPECT_EQ(app_->gitExternalEditor, c.remembered.empty() ? c.setting : c.remembered);
      EXPECT_EQ(app_->settings().Git.ExternalEditor, c.remembered);
      const std::vector<std::string> opened = editors_->opened();
      if (c.opener.empty()) {
        EXPECT_EQ(opened.size(), before);
        EXPECT_EQ(host_.openedPaths, Labels{abs});
      } else {
        EXPECT_TRUE(host_.openedPaths.empty());
        ASSERT_EQ(opened.size(), before + 1);
        EXPECT_EQ(opened.back(), c.opener + " " + abs + ":" + std::to_string(m.line));
      }
      EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
    }

    // A content result opens at its line through the preview, not here.
    search("return", true);
    EXPECT_EQ(filesShownMenu(*app_, app_->filesMatchMenu(0)).labels, resultMenu({}));
  }
}

}  // namespace
}  // namespace larkspire::views
