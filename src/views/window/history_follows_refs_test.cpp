// The History list in a shown window over a real repository with a local
// bare remote: every write of the program's own that moves refs shows in
// the list at once (the refs beside each commit), and the commit the user
// had selected stays selected. The watcher is switched off, so only the
// program's own telling of its writes can move the list.

#include <QAbstractItemModel>
#include <functional>

#include "base/strings.h"
#include "views/history/widgets/history_list_view.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

// A repository on main ("first", "second") pushed to a bare remote, with
// "feature" at "first", and another clone of the remote.
struct RemoteWorld {
  RemoteWorld() {
    first = repo.CommitFile("a.txt", "one\n", "first");
    repo.CommitFile("a.txt", "two\n", "second");
    repo.Git({"branch", "feature", first});
    repo.Git({"remote", "add", "origin", origin.Root()});
    repo.Git({"push", "-q", "-u", "origin", "main"});
    peer.Git({"remote", "add", "origin", origin.Root()});
  }

  // The remote gains a commit the other clone pushed.
  void originGains(const std::string& subject) const {
    peer.Git({"fetch", "-q", "origin"});
    peer.Git({"reset", "-q", "--hard", "origin/main"});
    peer.CommitFile(subject + ".txt", subject + "\n", subject);
    peer.Git({"push", "-q", "origin", "HEAD:main"});
  }

  testing::TempRepo repo;
  testing::TempRepo origin{true};
  testing::TempRepo peer;
  std::string first;
};

class HistoryFollowsRefsTest : public RepoWindowTest {
 protected:
  // Shows the History tab of every branch over path, the commit "first"
  // (hash first) selected in the list.
  void showHistory(const std::string& path, const std::string& first) {
    view.reset();  // it draws the App about to be replaced
    openRepoWindow(path);
    app->services().Git->SetOnRepoChange({});
    app->gitHistoryAll = true;
    app->showWorkbenchTab(WorkbenchTab::History);
    pump();
    list_ = view->findChild<HistoryList*>("historyList");
    ASSERT_NE(list_, nullptr);
    ASSERT_TRUE(list_->isVisible());
    const int row = rowOf("first");
    ASSERT_GE(row, 0);
    list_->setCurrentIndex(list_->model()->index(row, 0));
    pump();
    ASSERT_EQ(app->gitCommitDetail.Hash, first);
  }

  // The row the list shows the commit of subject in; -1 when none.
  int rowOf(const std::string& subject) const {
    const QAbstractItemModel* m = list_->model();
    for (int r = 0; r < m->rowCount(); ++r) {
      if (m->index(r, 0).data(Qt::DisplayRole).toString().toStdString() == subject) return r;
    }
    return -1;
  }

  // The refs the list shows beside the commit of subject ("-" when it is
  // not listed), as its tooltip's second line.
  std::string refsOf(const std::string& subject) const {
    const int r = rowOf(subject);
    if (r < 0) return "-";
    const std::string tip =
        list_->model()->index(r, 0).data(Qt::ToolTipRole).toString().toStdString();
    const size_t nl = tip.find('\n');
    return nl == std::string::npos ? std::string() : tip.substr(nl + 1);
  }

  HistoryList* list_ = nullptr;
};

TEST_F(HistoryFollowsRefsTest, WritesThatMoveRefsShowInTheListAndKeepTheSelectedCommit) {
  const struct {
    const char* name;
    std::function<void(RemoteWorld&)> before;  // outside the program, before the window opens
    std::function<void()> act;
    std::vector<std::pair<std::string, std::string>> want;  // subject, refs shown
  } cases[] = {
      {"fetch",
       [](RemoteWorld& w) { w.originGains("third"); },
       [this] { app->syncFetch(); },
       {{"third", "origin/main"}, {"second", "HEAD \u00B7 main"}}},
      {"pull",
       [](RemoteWorld& w) { w.originGains("third"); },
       [this] { app->syncPull(); },
       {{"third", "HEAD \u00B7 main \u00B7 origin/main"}, {"second", ""}}},
      {"push",
       [](RemoteWorld& w) { w.repo.CommitFile("b.txt", "b\n", "third"); },
       [this] { app->runPush({}); },
       {{"third", "HEAD \u00B7 main \u00B7 origin/main"}, {"second", ""}}},
      {"switch branch",
       {},
       [this] { app->switchBranch("feature"); },
       {{"first", "HEAD \u00B7 feature"}, {"second", "origin/main \u00B7 main"}}},
      // The reset saves the edit it throws away; the restore puts HEAD back
      // with it.
      {"restore after a hard reset",
       [](RemoteWorld& w) { w.repo.Write("a.txt", "edited\n"); },
       [this] {
         app->resetHardTo("HEAD~1");
         pump();
         EXPECT_EQ(refsOf("first"), "HEAD \u00B7 main \u00B7 feature");
         app->restoreLastSnapshot();
       },
       {{"second", "HEAD \u00B7 main \u00B7 origin/main"}, {"first", "feature"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteWorld w;
    if (c.before) c.before(w);
    showHistory(w.repo.Root(), w.first);
    c.act();
    pump();
    EXPECT_TRUE(app->errorMsg().empty()) << app->errorMsg();
    for (const auto& [subject, refs] : c.want) EXPECT_EQ(refsOf(subject), refs) << subject;
    // The user's place: the same commit selected, its detail still shown,
    // the list still of every branch.
    ASSERT_GE(list_->currentIndex().row(), 0);
    EXPECT_EQ(list_->currentIndex().data(Qt::DisplayRole).toString(), "first");
    EXPECT_EQ(app->gitCommitDetail.Hash, w.first);
    EXPECT_TRUE(app->gitHistoryAll);
  }
}

}  // namespace
}  // namespace larkspire::views
