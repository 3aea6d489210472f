// The rules of the operation banner and the plan rows that need no window:
// the abort commands, which operations skip a step, and the fields and
// buttons of a plan line.

#include <algorithm>

#include "base/strings.h"
#include "views/operations/operations_part.h"

namespace larkspire::views {

// Matches the kind exactly, case included. An empty result means there is no command to offer.
std::string abortCommandFor(std::string_view kind) {
  if (kind == "am") return "git am --abort";
  if (kind == "merge") return "git merge --abort";
  if (kind == "bisect") return "git bisect reset";
  if (kind == "rebase") return "git rebase --abort";
  if (kind == "revert") return "git revert --abort";
  if (kind == "cherry-pick") return "git cherry-pick --abort";
  return {};
}

bool operationSkippable(std::string_view kind) {
  return kind == "rebase" || kind == "am" || kind == "cherry-pick" || kind == "revert";
}

// Fields splits at blanks, so leading ones don't matter: "  Pick  abc  msg" gives "pick". A blank
// line gives an empty word.
std::string planCommandWord(std::string_view line) {
  const std::vector<std::string> fields = base::Fields(line);
  return fields.empty() ? std::string() : base::ToLower(fields[0]);
}

// The hash is the second field, and a line with fewer than two gives an empty string, which
// callers can take as "no commit".
std::string planLineHash(std::string_view line) {
  const std::vector<std::string> fields = base::Fields(line);
  return fields.size() < 2 ? std::string() : fields[1];
}

// Cuts at the first "#" and trims: "pick abc # Fix the # parser  " gives "Fix the # parser".
std::string planLineMessage(std::string_view line) {
  const size_t hash = line.find('#');
  if (hash == std::string_view::npos) return {};
  return std::string(base::TrimSpace(line.substr(hash + 1)));
}

std::vector<PlanButton> planRowButtons(std::string_view line) {
  const std::string cmd = planCommandWord(line);
  // Returns early, since a dropped line can only be kept again.
  if (cmd == "drop" || cmd == "d") return {PlanButton::Keep};
  // From here each test leaves out the command the line already has, in its long or short form.
  // Words matching none, such as "pick", keep the full set.
  std::vector<PlanButton> out = {PlanButton::Drop};
  if (cmd != "squash" && cmd != "s") out.push_back(PlanButton::Squash);
  if (cmd != "reword" && cmd != "r") out.push_back(PlanButton::Reword);
  if (cmd != "edit" && cmd != "e") out.push_back(PlanButton::Edit);
  if (cmd != "fixup" && cmd != "f") out.push_back(PlanButton::Fixup);
  return out;
}

std::string planButtonCommand(PlanButton b) {
  switch (b) {
    case PlanButton::Keep:
      return "pick";
    case PlanButton::Drop:
      return "drop";
    case PlanButton::Squash:
      return "squash";
    case PlanButton::Reword:
      return "reword";
    case PlanButton::Edit:
      return "edit";
    case PlanButton::Fixup:
      return "fixup";
  }
  return {};
}

int planRowsShown(size_t entries) {
  return static_cast<int>(std::min<size_t>(entries, kPlanRowsShown));
}

int planListHeight(size_t entries) {
  // Height follows the rows shown, not the entries, so it stops growing once the list is full.
  return planRowsShown(entries) * kPlanRowPitch;
}

int planMoreCount(size_t entries) {
  // Compared before subtracting, so a short plan gives 0 and not a negative count.
  return entries > static_cast<size_t>(kPlanRowsShown) ? static_cast<int>(entries) - kPlanRowsShown
                                                       : 0;
}

std::string planRowKey(const std::vector<std::string>& plan, int i) {
  if (i < 0 || i >= std::ssize(plan)) return std::to_string(i);
  // The index keeps equal lines apart: two lines "pick a x" become "pick a x:0" and "pick a x:1".
  return plan[i] + ":" + std::to_string(i);
}

}  // namespace larkspire::views
