#pragma once

// The Submodules dialog: the submodules of the open repository with their
// state; adding, removing (after a confirmation), syncing the URLs, updating
// one or all to the recorded commit or to their remote's branch (merging on
// request) and opening one in a repository tab. The diff pane's pointer body
// runs the same update, open and reveal, and copies the update command.

#include <string>
#include <string_view>
#include <vector>

#include "model/admin.h"
#include "views/framework/dialogs.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kSubmodulesDialog{"Submodules"};

// The status's label: "Conflict", "Modified", "Not initialized", else "Up to date".
std::string submoduleStatusLabel(std::string_view status);
// The command line that initialises and updates the submodule at path.
std::string submoduleUpdateCommand(std::string_view path);
// Which of a row's buttons show: "Update submodule" for a modified or an
// uninitialised one, "Open in new tab" for any but an uninitialised one.
bool submoduleOffersUpdate(std::string_view status);
bool submoduleOffersOpen(std::string_view status);

struct SubmodulesState {
  bool submodulesOpen = false;
  std::vector<model::Submodule> gitSubmodules;
  std::string gitSubmoduleURL;
  std::string gitSubmodulePath;
  std::string gitSubmoduleBranch;
  bool gitSubmoduleRemoteMerge = false;
};

struct SubmodulesPart : SubmodulesState, SessionLink {
  Load<std::vector<model::Submodule>> gitSubmodulesLoad;

  void openSubmodules();
  void closeSubmodules();
  void reloadSubmodules();
  void addSubmodule();
  void requestRemoveSubmodule(const std::string& path);
  // Removes the submodule at path, once the user confirmed it.
  void removeSubmodule(const std::string& path);
  void syncSubmodules();
  // An empty path updates every submodule.
  void updateSubmodule(const std::string& path);
  void updateSubmodules() { updateSubmodule({}); }
  void updateSubmoduleRemote(const std::string& path);
  void openSubmodule(const std::string& path);
  // The pointer body's "Copy update command".
  void copySubmoduleUpdateCommand(const std::string& path);
  // Reveals the first listed submodule's folder.
  void revealSubmoduleParent();
  // A repository switch: the dialog closed and every field emptied.
  void resetSubmodules();
};

void registerSubmodules(SubmodulesPart& part);

}  // namespace larkspire::views
