#pragma once

// The tabs of the workbench, in the order the queue card shows them.

namespace larkspire::views {

enum class WorkbenchTab { Files, Changes, History, Branches, Stashes };
inline constexpr int kWorkbenchTabCount = 5;

// Whether tab is one of the workbench's tabs.
constexpr bool isWorkbenchTab(WorkbenchTab tab) {
  return static_cast<int>(tab) >= 0 && static_cast<int>(tab) < kWorkbenchTabCount;
}

}  // namespace larkspire::views
