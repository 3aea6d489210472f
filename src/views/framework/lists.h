#pragma once

// The rows, selections and list states of the window's lists whose rows are
// records of the data model. Each list's screen moves its fields into its own
// state when it lands; the identity and label callbacks stay as bindLists
// installs them.
//
// The stash, remote and worktree lists show their rows in list order until
// their screens add the search filters; then the callbacks read the filtered
// positions (the selected index is a position in the filtered list), as the
// tag list's do.

#include <set>
#include <string>
#include <vector>

#include "model/admin.h"
#include "model/history.h"
#include "model/remote.h"
#include "model/rewrite.h"
#include "model/snapshot.h"
#include "model/stash.h"
#include "model/tag.h"
#include "views/framework/list_state.h"

namespace larkspire::views {

struct ListsState {
  std::vector<model::Stash> gitStashes;
  bool gitStashesLoaded = false;  // read for the shown repository: its count means something
  ListState gitStashList;
  int gitStashSelected = 0;
  std::set<std::string> gitStashSelection;

  std::vector<model::Tag> gitTags;
  ListState gitTagList;
  int gitTagSelected = 0;
  std::set<std::string> gitTagSelection;

  std::vector<model::Rewrite> rewrites;
  ListState rewriteList;
  int rewriteSelected = -1;
  model::RangeDiff rewriteDetail;
  ListState rewriteEntries;
  int rewriteEntrySelected = -1;

  std::vector<model::Remote> gitRemotes;
  ListState gitRemoteList;
  int gitRemoteSelected = 0;

  std::vector<model::WorktreeInfo> gitWorktrees;
  ListState gitWorktreeList;
  int gitWorktreeSelected = 0;
  std::set<std::string> gitWorktreeSelection;
};

// The window binds every list state to its rows, selection and identity and
// label callbacks (bindLists, views/app.h).

}  // namespace larkspire::views
