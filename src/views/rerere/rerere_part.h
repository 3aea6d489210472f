#pragma once

// The "Conflict memory" dialog: switches Git's recorded resolutions and
// their automatic staging for the open repository, lists the conflicted
// paths still waiting and the paths whose resolution is recorded, shows the
// diff of the recorded resolutions, reuses them and forgets one path's
// recording.

#include <functional>
#include <string>

#include "model/conflict.h"
#include "views/framework/dialogs.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kRerereDialog{"Rerere"};

// The height in pixels of a list of count rows of row pixels each: at least
// one row, at most 160.
int rerereListHeight(int count, int row);

struct RerereState {
  bool rerereOpen = false;
  bool rerereBusy = false;           // one conflict-memory task at a time
  model::RerereStatus rerereStatus;  // as last loaded
  std::string rerereDiff;            // Git's diff of the recorded resolutions
};

struct RererePart : RerereState, SessionLink {
  // Opens the dialog and loads it; a bare repository is refused in the
  // error banner.
  void openRerere();
  void closeRerere();
  // Loads the status and the diff ("git.rerere.status"); then runs after a
  // successful load.
  void loadRerere(std::function<void()> then = {});
  void setRerereEnabled(bool value);
  void setRerereAutoUpdate(bool value);
  // Whether "Reuse recorded resolutions" can run now.
  bool rerereCanApply() const;
  void applyRerere();
  // Asks before forgetting path's recording ("rerere-forget").
  void requestForgetRerere(const std::string& path);
  void forgetRerere(const std::string& path);
  // A repository switch: the dialog closed and emptied.
  void resetRerere();
};

// Registers the dialog's command and confirmation operation.
void registerRerere(RererePart& part);

}  // namespace larkspire::views
