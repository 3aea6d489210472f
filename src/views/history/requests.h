#pragma once

// What the other parts of a window ask of the history, blame and compare
// screens.

#include <string>

namespace larkspire::views::history {

// The history list is read again.
struct Reload {};
// The history list's search text; the list is read again.
struct Filter {
  std::string text{};
};
// After a branch load: a history filter on a branch now gone is dropped.
struct ReconcileBranch {};
// The commit, shown selected in the History tab.
struct ShowCommit {
  std::string commit{};
};
// The commit at index in the loaded history, selected in its tab.
struct OpenCommitAt {
  int index = -1;
};
// The commit bar's undo of the commit it just made.
struct UndoCommit {};
// A file of a commit or stash, previewed.
struct ViewCommitFile {
  std::string commit{};
  std::string path{};
};
struct FileHistory {
  std::string path{};
};
// The path's blame at revision, empty for the working tree.
struct Blame {
  std::string path{};
  std::string revision{};
};
struct CompareBranchWithCurrent {
  std::string branch{};
};
// base against other, each with its label, with path selected.
struct CompareRange {
  std::string base{};
  std::string baseLabel{};
  std::string other{};
  std::string otherLabel{};
  std::string path{};
};

}  // namespace larkspire::views::history
