#pragma once

// A real repository for the screenshots of the window chrome, made with git
// in a temporary folder: a branch ahead of and behind its upstream, a few
// local branches and two remotes. Its facts are read back with git into
// the view state, as the repository screens would show them.

#include <QString>
#include <memory>

class QTemporaryDir;

namespace larkspire::views {

struct App;

class ScreensRepo {
 public:
  ScreensRepo();
  ~ScreensRepo();
  // False when git is missing or a step failed (the error went to stderr).
  bool ok() const { return ok_; }
  // Fills the repository, status, branches, remotes and recent list.
  void showIn(App& app) const;

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString work_;
  bool ok_ = false;
};

}  // namespace larkspire::views
