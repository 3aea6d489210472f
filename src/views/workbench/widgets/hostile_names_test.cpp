// Names that carry bidirectional controls or line breaks, in a real
// repository shown over the workbench part alone: the change list and the
// diff header draw them with those characters made visible, on one line, and
// Copy path still copies the name exactly as it is on disk.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "locales/catalog_gen.h"
#include "views/kit/painted_text.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/diff_header.h"
#include "views/workbench/widgets/queue_card.h"
#include "views/workbench/widgets/workbench_window_fixture.h"

namespace larkspire::views {
namespace {

class HostileNamesTest : public RepoWorkbenchTest {};

bool drawsHiddenCharacters(const QStringList& texts) {
  for (const QString& t : texts) {
    if (t.contains(QChar(0x202E)) || t.contains(QLatin1Char('\n'))) return true;
  }
  return false;
}

TEST_F(HostileNamesTest, ChangeListAndDiffHeaderDrawTheNamesLiterally) {
  const struct {
    std::string name;
    QString drawn;
  } files[] = {
      {"rlo-\u202Etxt.exe", QString::fromUtf8("rlo-⟨U+202E⟩txt.exe")},
      {"new\nline.txt", QString::fromUtf8("new⟨U+000A⟩line.txt")},
  };
  repo.CommitFile("readme.md", "hello\n", "Start");
  for (const auto& f : files) repo.Write(f.name, "payload\n");
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app->showWorkbenchTab(WorkbenchTab::Changes);
  pump();
  ASSERT_TRUE(workbench());
  ChangeList* list = workbench()->queueCard()->changeList();

  const QStringList listTexts = kit::paintedTexts(*list);
  for (const auto& f : files) EXPECT_TRUE(listTexts.contains(f.drawn)) << f.drawn.toStdString();
  EXPECT_FALSE(drawsHiddenCharacters(listTexts)) << listTexts.join(" | ").toStdString();

  for (const auto& f : files) {
    for (size_t i = 0; i < app->gitRows.size(); ++i) {
      if (app->gitRows[i].file() && app->gitRows[i].Path == f.name) {
        app->selectGitRow(static_cast<int>(i));
      }
    }
    pump();
    ASSERT_EQ(app->gitSelectedPath(), f.name);
    DiffHeader* header = workbench()->viewer()->header();
    EXPECT_EQ(header->nameLabel()->text(), f.drawn);
    const QStringList headerTexts = kit::paintedTexts(*header);
    EXPECT_TRUE(headerTexts.contains(f.drawn)) << headerTexts.join(" | ").toStdString();
    EXPECT_FALSE(drawsHiddenCharacters(headerTexts));

    QAction* copy = nullptr;
    header->moreButton()->click();
    for (QAction* a : header->moreMenu()->actions()) {
      if (a->text() == QString::fromStdString(locales::WorkbenchCopyPath())) copy = a;
    }
    ASSERT_TRUE(copy);
    header->moreMenu()->hide();
    host.copied.clear();
    copy->trigger();
    ASSERT_EQ(host.copied.size(), 1u);
    EXPECT_EQ(host.copied[0], f.name);
  }
}

}  // namespace
}  // namespace larkspire::views
