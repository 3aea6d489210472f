#pragma once

// The shown repository's events, told to every feature that draws it. A
// feature subscribes when the window's state is built and reloads or resets
// itself; nothing central names the features to tell.
//
//   shown    a repository is now the shown one (opened, switched to, or
//            shown again from memory);
//   closed   the shown repository goes away (a switch, a close): each
//            feature closes its dialogs and forgets what belonged to it;
//   changed  the shown repository changed, with what changed. The program's
//            own write and the watcher's report of it are one event.
//
// Main thread only. Subscribers run in the order they subscribed.

#include <functional>
#include <string>
#include <vector>

#include "model/repo_change.h"

namespace larkspire::views {

class RepoEvents {
 public:
  using ShownFunc = std::function<void(const std::string& repoID)>;
  using ClosedFunc = std::function<void()>;
  using ChangedFunc = std::function<void(const model::RepoChange& change)>;

  void onShown(ShownFunc f) { shown_.push_back(std::move(f)); }
  void onClosed(ClosedFunc f) { closed_.push_back(std::move(f)); }
  void onChanged(ChangedFunc f) { changed_.push_back(std::move(f)); }

  void publishShown(const std::string& repoID) const;
  void publishClosed() const;
  // Nothing is told for a change that touched nothing.
  void publishChanged(const model::RepoChange& change) const;

 private:
  std::vector<ShownFunc> shown_;
  std::vector<ClosedFunc> closed_;
  std::vector<ChangedFunc> changed_;
};

}  // namespace larkspire::views
