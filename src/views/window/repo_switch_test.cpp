// A window switching between two real repositories: what the user set up
// in one (a compare mark, the filters of the branch and stash lists) never
// shows in the other; each is the repository's own and comes back with it.

#include <QAbstractItemView>
#include <QFrame>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/kit/kit.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class RepoSwitchTest : public RepoWindowTest {
 protected:
  RepoSwitchTest() {
    // A: main, feat-a and other-a; the stashes "wip one" and "keep two".
    repo.CommitFile("a.txt", "a\n", "first in A");
    repo.Git({"branch", "feat-a"});
    repo.Git({"branch", "other-a"});
    stash(repo, "wip one");
    stash(repo, "keep two");
    // B: main, feat-b1, feat-b2 and x; the stashes "alpha", "beta", "wip three".
    other_.CommitFile("b.txt", "b\n", "first in B");
    for (const char* b : {"feat-b1", "feat-b2", "x"}) other_.Git({"branch", b});
    for (const char* s : {"alpha", "beta", "wip three"}) stash(other_, s);
  }

  static void stash(const testing::TempRepo& r, const std::string& message) {
    r.Write("s.txt", message + "\n");
    r.Git({"add", "s.txt"});
    r.Git({"stash", "push", "-q", "-m", message});
  }

  // The visible search field of the change queue's header.
  kit::QueueSearchField* searchField() {
    QWidget* queue = view->findChild<QWidget*>("queueCard");
    if (!queue) return nullptr;
    // The field has no meta-object of its own: findChildren would take any frame.
    for (QFrame* frame : queue->findChildren<QFrame*>()) {
      auto* f = dynamic_cast<kit::QueueSearchField*>(frame);
      if (f && f->isVisible()) return f;
    }
    return nullptr;
  }

  // Types text into the queue's search field, then leaves it, as a click
  // on another repository does.
  void typeFilter(const QString& text) {
    kit::QueueSearchField* field = searchField();
    ASSERT_NE(field, nullptr);
    field->edit()->setFocus();
    QTest::keyClicks(field->edit(), text);
    field->edit()->clearFocus();
    pump();
  }

  // The search field's text and the rows of the list named list.
  std::string filtered(const char* list) {
    kit::QueueSearchField* field = searchField();
    auto* rows = view->findChild<QAbstractItemView*>(list);
    if (!field || !rows || !rows->isVisible()) return "not shown";
    return field->edit()->text().toStdString() + "|" + std::to_string(rows->model()->rowCount());
  }

  testing::TempRepo other_;
};

TEST_F(RepoSwitchTest, WhatWasSetUpInOneRepositoryNeverShowsInAnother) {
  const struct {
    const char* name;
    WorkbenchTab tab;
    std::function<void()> set;  // in A
    std::function<std::string()> shown;
    std::string inA, inB, backInA;
  } cases[] = {
      {"compare mark", WorkbenchTab::History, [this] { app->markCompareBase(repo.Head(), ""); },
       [this] {
         auto* mark = view->findChild<QWidget*>("historyCompareMark");
         return mark && mark->isVisible() ? std::string("marked") : std::string("none");
       },
       "marked", "none", "marked"},
      // header and branch rows
      {"branch filter", WorkbenchTab::Branches, [this] { typeFilter("feat"); },
       [this] { return filtered("branchList"); }, "feat|2", "|5", "feat|2"},
      {"stash filter", WorkbenchTab::Stashes, [this] { typeFilter("wip"); },
       [this] { return filtered("stashList"); }, "wip|1", "|3", "wip|1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.reset();  // it draws the App about to be replaced
    openRepoWindow();
    app->showWorkbenchTab(c.tab);
    pump();
    c.set();
    pump();
    EXPECT_EQ(c.shown(), c.inA);

    app->openRepo(other_.Root());
    pump();
    ASSERT_EQ(app->gitRepo->Root, other_.Root());
    app->showWorkbenchTab(c.tab);
    pump();
    EXPECT_EQ(c.shown(), c.inB);

    app->openRepo(repo.Root());
    pump();
    ASSERT_EQ(app->gitRepo->Root, repo.Root());
    EXPECT_EQ(app->workbenchTab(), c.tab);
    EXPECT_EQ(c.shown(), c.backInA);
  }
}

// A comparison asked for in B after a mark was set in A asks for a mark of
// B's own instead of sending A's revision to Git.
TEST_F(RepoSwitchTest, ACompareInAnotherRepositoryAsksForItsOwnMark) {
  openRepoWindow();
  app->markCompareBase(repo.Head(), "");
  app->openRepo(other_.Root());
  pump();
  ASSERT_EQ(app->gitRepo->Root, other_.Root());
  app->openCompareWith(other_.Head(), "");
  EXPECT_EQ(app->toastMsg(), locales::WorkbenchCompareNeedMark());
  pump();
  EXPECT_FALSE(app->compareOpen);
  EXPECT_TRUE(app->errorMsg().empty()) << app->errorMsg();
}

}  // namespace
}  // namespace larkspire::views
