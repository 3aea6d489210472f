#pragma once

// The two dialogs that bring in a repository that is not on disk yet: the
// clone dialog (a URL, a destination, a branch and four options, with a
// cancel while Git runs) and the new-repository dialog (a parent folder and
// a folder name). Both open the new repository in this window when they
// succeed; neither belongs to the shown repository, so a switch leaves them
// as they are.

#include <string>
#include <string_view>

#include "views/framework/dialogs.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kCloneDialog{"Clone"};
inline constexpr DialogID kNewRepositoryDialog{"NewRepository"};

// The folder name a clone of url gets: trailing "/" removed, then a final
// ".git", then everything up to the last "/" or "\"; user information of a
// "scheme://user@host" URL never becomes part of it; "repository" when
// nothing is left.
std::string cloneDirName(std::string_view url);
// Why name cannot be the new repository's folder: empty when it is one
// folder name (no "/", neither "." nor ".."), else the validation message.
std::string initRepoNameProblem(std::string_view name);

struct CloneState {
  // cloneBusy and cloneCancel are the framework's.
  bool cloneOpen = false;
  std::string cloneURL;
  std::string cloneDir;
  std::string cloneBranch;
  bool cloneShallow = false;
  bool cloneSubmodules = false;
  bool clonePartial = false;
  bool cloneSingleBranch = false;
  // Why the last clone failed, shown in the dialog over the banner's text:
  // the text of its code and Git's own reason on a line of its own.
  std::string cloneProblem;

  bool initRepoOpen = false;
  bool initRepoBusy = false;
  std::string initRepoParent;
  std::string initRepoName;
};

struct ClonePart : CloneState, SessionLink {
  // Shows the clone dialog (clone::Open).
  void openClone();
  // Hides the clone dialog. A running clone goes on; its completion still
  // opens the result.
  void closeClone();
  // The header's "×": cancels a running clone, else closes the dialog.
  void cloneCloseOrCancel();
  // Asks for the parent folder; the destination becomes it joined with the
  // name taken from the URL.
  void chooseCloneDir();
  void startClone();
  void cancelClone();

  // Opens the new-repository dialog, proposing the shown repository's parent.
  void NewRepository();
  void closeNewRepository();
  void chooseInitParent();
  void createRepository();
};

// Registers the clone and new-repository commands.
void registerClone(ClonePart& part);

}  // namespace larkspire::views
