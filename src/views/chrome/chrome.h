#pragma once

// What the title bar, the toolbar, the status bar and the repository and
// branch popovers show, decided on the chrome's part and the session alone
// so tests need no Qt. The widgets (views/chrome/widgets/) only draw these
// records and call the part when clicked.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/time.h"
#include "views/chrome/chrome_part.h"
#include "views/framework/menu.h"

namespace larkspire::views {

struct Indicator {
  Dot dot = Dot::Faint;
  std::string text;
  bool operator==(const Indicator&) const = default;
};

// The title bar's sync indicator: "No repository"; "Ready" until the
// branch's state is read; "No upstream" for a branch without one; "Not
// synced" while the branch has commits to push or pull; else "Synced" and
// the time of the last fetch, pull or push. The dot turns Warning while
// tasks run.
Indicator titleIndicator(const ChromePart& part, const base::Time& now);
// The status bar's state: ready or no repository; an operation in progress
// (Warning); "Working…" while tasks run; the error banner's message (Danger).
// A later rule overrides an earlier one.
Indicator statusState(const ChromePart& part);

// The notices of the status bar, empty texts for those not shown.
struct StatusNotices {
  std::string lfsMissing;  // git-lfs is not installed in a repository that uses it
  std::string lfsPending;  // LFS files not pulled: a button that pulls them
  std::string batch;       // an interrupted batch: a button that acknowledges it
  std::string fetched;     // "Fetched" and the last fetch's time, with a repository
  std::string gitVersion;  // "git " and the version
  bool operator==(const StatusNotices&) const = default;
};
StatusNotices statusNotices(const ChromePart& part, const base::Time& now);

// The toolbar's parts and their flags.
struct ToolbarState {
  bool compact = false;
  bool repoChrome = false;     // the repository button and what follows it
  bool listButton = false;     // compact only: the change queue's button
  std::string repoName;        // the name, or "No repository open"
  bool repoNameMuted = false;  // the repository has no name
  std::string repoAccessible;  // "Open Repository…: " and the name
  bool branchButton = false;
  std::string branchLabel;
  bool aheadBehind = false;
  int64_t ahead = 0, behind = 0;
  bool shallow = false;
  bool detached = false;  // the "detached" badge and the new-branch button
  bool syncChrome = false;
  bool syncRunning = false;  // the button is "Cancel sync" with its spinner
  bool syncEnabled = false;
  bool spinner = false;  // tasks run, but no synchronisation
  bool aiLabel = true;
  bool operator==(const ToolbarState&) const = default;
};
ToolbarState toolbarState(const ChromePart& part);

// The Sync button's context menu; its items act on the part's window.
std::vector<MenuItem> syncMenu(ChromePart& part);
// The language menu: "Follow the system" (the empty value), then every
// language of the host by its own name; the stored language is checked.
std::vector<MenuItem> languageOptions(ChromePart& part);

// The icon of a popover row (drawn by the widgets).
enum class RowIcon { Folder, Plus, Download, ArrowLeft, Branch };

struct PopoverRow {
  RowIcon icon = RowIcon::Folder;
  std::string title, subtitle, trailing;
  bool checked = false;
  std::function<void(ChromePart&)> click;
  // Rows are redrawn only when what they show changed.
  bool sameLook(const PopoverRow& o) const {
    return icon == o.icon && title == o.title && subtitle == o.subtitle && trailing == o.trailing &&
           checked == o.checked;
  }
};

struct RepoPopoverModel {
  std::string root;                 // the open repository's folder; empty when none
  bool recentShown = false;         // only without a projects service
  std::vector<PopoverRow> recent;   // one per recent repository
  std::vector<PopoverRow> actions;  // open, clone, close
};
RepoPopoverModel repoPopover(const ChromePart& part);

struct BranchPopoverModel {
  std::string label;                 // the branch button's label
  std::vector<PopoverRow> branches;  // the first local branches
  bool noLocal = false;              // "No local branches"
  bool nameGiven = false;            // the new branch's name is not blank
  bool createEnabled = false;        // a name is given and branches can be made
  PopoverRow viewAll;                // "View all branches" with the count of all
};
// How many local branches the branch popover lists.
inline constexpr int PopoverBranches = 5;
BranchPopoverModel branchPopover(const ChromePart& part);

}  // namespace larkspire::views
