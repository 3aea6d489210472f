// The next conflicted file in the whole window: it walks the workbench's
// change list, wrapping and skipping rows the list hides.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

// The whole window with a repository shown and no Git service, and the
// change list's rows the workbench keeps.
class ConflictWindowTest : public AppTest {
 protected:
  ConflictWindowTest() {
    model::Repo repo;
    repo.ID = "r1";
    repo.Root = "/tmp/r1";
    app_->gitRepo = repo;
  }
  // Status changes and change-list rows: paths with a conflict flag; a
  // header row first.
  void rows(const std::vector<std::pair<std::string, bool>>& changes, std::vector<int> shown) {
    model::Worktree s;
    for (const auto& [path, conflict] : changes) {
      model::Change c;
      c.Path = path;
      c.Conflict = conflict;
      s.Changes.push_back(c);
    }
    app_->gitStatus = s;
    app_->gitRows.clear();
    workbenchRow header;
    header.Header = "Conflicts";
    header.Path = "group:2";
    app_->gitRows.push_back(header);
    for (int i : shown) {
      workbenchRow r;
      r.Path = changes[static_cast<size_t>(i)].first;
      r.Change = i;
      app_->gitRows.push_back(r);
    }
  }
  std::string selected() const {
    if (app_->gitSelected < 0) return "";
    return app_->gitRows[static_cast<size_t>(app_->gitSelected)].Path;
  }
};

TEST_F(ConflictWindowTest, AdjacentConflictWrapsAndSkipsHiddenRows) {
  // changes 0 and 2 and 3 are conflicted; 1 is not
  rows({{"a", true}, {"b", false}, {"c", true}, {"d", true}}, {0, 1, 2, 3});
  struct Case {
    std::string from;  // selected path, "" none
    int delta;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", +1, "a"},  {"", -1, "a"},  {"a", +1, "c"}, {"d", +1, "a"},
      {"a", -1, "d"}, {"c", -1, "a"}, {"b", -1, "a"},
  };
  for (const Case& c : cases) {
    app_->gitSelected = -1;
    app_->selectPath({});
    for (size_t i = 0; i < app_->gitRows.size(); ++i) {
      if (!c.from.empty() && app_->gitRows[i].Path == c.from) {
        app_->gitSelected = static_cast<int>(i);
        app_->selectPath(c.from);
      }
    }
    app_->selectAdjacentConflict(c.delta);
    EXPECT_EQ(selected(), c.want) << c.from << " " << c.delta;
  }
  // the header row selected counts as nothing selected
  app_->gitSelected = 0;
  app_->selectPath({});
  app_->selectAdjacentConflict(-1);
  EXPECT_EQ(selected(), "a");
  // the target hidden (filtered out): the selection stays
  rows({{"a", true}, {"b", false}, {"c", true}}, {0, 1});
  app_->gitSelected = 1;
  app_->selectPath("a");
  app_->selectAdjacentConflict(+1);
  EXPECT_EQ(selected(), "a");
  // no conflicted change: nothing
  rows({{"a", false}}, {0});
  app_->gitSelected = 1;
  app_->selectPath("a");
  app_->selectAdjacentConflict(+1);
  EXPECT_EQ(selected(), "a");
}

}  // namespace
}  // namespace larkspire::views
