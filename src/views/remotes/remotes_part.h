#pragma once

// The Remotes dialog: the configured remotes of the shown repository with a
// filter, a form that adds a remote or changes its URL, fetching tags,
// pruning, the remote's web page, renaming and deleting; and the web links
// of branches built from the preferred remote.

#include <optional>
#include <string>
#include <vector>

#include "model/remote.h"
#include "views/framework/dialogs.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kRemotesDialog{"Remotes"};
inline constexpr DialogID kRemoteRenameDialog{"RemoteRename"};

// Positions in remotes, in order, whose name, fetch URL or push URL holds
// the trimmed filter, compared lower-cased; all of them for an empty one.
std::vector<int> filteredRemoteIndexes(const std::vector<model::Remote>& remotes,
                                       std::string_view filter);

struct RemotesState {
  bool remotesOpen = false;
  // the list (its rows, gitRemotes, are the session's); the selected index
  // is a position in the filtered list
  ListState gitRemoteList;
  int gitRemoteSelected = 0;
  std::string gitRemoteSearch;
  std::string gitRemoteName;
  std::string gitRemoteURL;
  // After the dialog's own save, rename or delete: the remote the form shows
  // once the list has loaded again (empty: the one left selected).
  std::optional<std::string> gitRemoteFollow;

  bool remoteRenameOpen = false;
  bool remoteRenameBusy = false;
  std::string remoteRenameFrom;
  std::string remoteRenameTo;

  // the quiet load of the repository's remotes
  Load<std::vector<model::Remote>> gitRemotesLoad;
};

struct RemotesPart : RemotesState, SessionLink {
  // Loads the remotes of the shown repository quietly: a failure is told
  // only while the dialog is open; a list landing after a switch goes to its
  // repository's memory.
  void reloadRemotes();
  void openRemotes();
  void closeRemotes();
  // The remote of the filtered row gitRemoteSelected; none outside it.
  std::optional<model::Remote> selectedRemote() const;
  std::vector<int> shownRemoteIndexes() const;
  // A filter edit: the selection clamped to the filtered rows.
  void setRemoteSearch(std::string text);
  // A selection change of the list: the form takes the remote's name and
  // fetch URL.
  void selectRemote(int row);
  // The form shows the remote named (selecting it when it is listed), or
  // the selected one; empty fields when none is selected.
  void showRemoteInForm(const std::string& name);
  void saveRemote();
  void requestDeleteRemote(const std::string& name);
  void deleteRemote(const std::string& name);
  void fetchRemoteTags();
  void pruneSelectedRemote();
  // The selected remote's web page; empty when it has none.
  std::string selectedRemoteWebURL() const;
  void openSelectedRemote();
  void openRemoteRename();
  void cancelRemoteRename();
  void saveRemoteRename();
  // A repository switch: both dialogs closed, the rename emptied.
  void resetRemotes();

  // The branch menu's forge pages, from the preferred remote.
  void copyBranchLink(const std::string& branch);
  void openBranchOnRemote(const std::string& branch);
  void openPullRequestForBranch(const std::string& branch);
};

// Registers the remotes command and the delete confirmation.
void registerRemotes(RemotesPart& part);

}  // namespace larkspire::views
