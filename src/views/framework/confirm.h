#pragma once

// The confirmation registry: every destructive, history-rewriting,
// publishing or sending action is confirmed in one dialog. A screen stores
// the subject (in its own part, or in the framework's ConfirmState when
// several features' kinds share the field) and calls requestConfirm with the
// kind's name. The feature owning a kind registers, in its registerX, the
// kind's row (icon, tone and texts, in App::confirmRows) and its operation
// (in App::confirmActions), which App::confirmAccept runs. A kind without a
// registered operation shows its action disabled; one without a row is not
// drawn.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/time.h"
#include "model/repo.h"

namespace larkspire::views {

struct FrameworkPart;

// The badge icons of the confirmations (drawn by the widgets from the icon set).
enum class ConfirmIcon { Refresh, Trash, Sparkle, Warning, Undo, Branch, Cloud };

// What the confirmation dialog shows.
struct ConfirmView {
  ConfirmIcon icon = ConfirmIcon::Warning;
  bool destructive = false;  // red badge and red action button
  std::string title;
  std::string message;  // may be empty
  std::string note;     // may be empty; shown in a monospace box
  std::string action;   // the action button's label
  bool actionEnabled = true;
};

// A kind's row: the dialog's badge, tone and texts, read from the window's
// state each time the dialog is drawn.
struct ConfirmRow {
  using Text = std::function<std::string()>;
  std::string kind;
  ConfirmIcon icon = ConfirmIcon::Warning;
  bool destructive = false;
  Text title;
  Text message;  // empty: none
  Text note;     // empty: none
  Text action;
  // Drawn by the settings window instead of the main window.
  bool settingsWindow = false;
  // Whether the action may run yet; empty: as soon as the operation is
  // registered.
  std::function<bool()> ready = nullptr;
};

// The rows the features registered when the window's view state was built.
class ConfirmRows {
 public:
  // Adds the kind's row, replacing an earlier one of the same kind.
  void add(ConfirmRow row);
  const ConfirmRow* find(std::string_view kind) const;
  // The kinds, in the order they were added.
  std::vector<std::string_view> kinds() const;

 private:
  std::vector<ConfirmRow> rows_;
};

// The operations of the confirmation kinds, registered by the feature that
// owns each kind when the window's view state is built.
class ConfirmActions {
 public:
  using Operation = std::function<void()>;

  // Registers the kind's operation, replacing an earlier one; an empty one
  // takes the kind's registration away.
  void add(std::string kind, Operation operation);
  bool has(std::string_view kind) const;
  // Runs the kind's operation; false, and nothing done, when none is
  // registered.
  bool run(std::string_view kind) const;
  // The kinds with an operation, by name.
  std::vector<std::string_view> kinds() const;

 private:
  std::map<std::string, Operation, std::less<>> operations_;
};

// How the features empty the subject fields they keep in their own parts
// once a confirmation has closed (settleConfirm runs them all).
class ConfirmSubjects {
 public:
  void add(std::function<void()> clear) { clears_.push_back(std::move(clear)); }
  void clear() const {
    for (const auto& c : clears_) c();
  }

 private:
  std::vector<std::function<void()>> clears_;
};

// Whether the given window draws a dialog now: one is pending, its kind has a
// row and the row belongs to that window.
bool confirmDrawnBy(const FrameworkPart& fw, bool settingsWindow);

// The pending confirmation as the given window draws it, in the shown
// language; nothing while none is pending, when the other window draws it,
// or for a kind without a row.
std::optional<ConfirmView> pendingConfirm(const FrameworkPart& fw, bool settingsWindow);

// The kinds that have a row, in the order they were registered.
std::vector<std::string_view> confirmKinds(const FrameworkPart& fw);

// Shared by the rows' texts: a count as decimal text (the shown branch's
// upstream is the session's confirmUpstream).
std::string confirmCount(uint64_t n);
// The note listing lock files under the lock confirmations: per lock its
// path in the Git folder, " · " and its age relative to now, for the first
// 6, then "…" when there are more; one line each.
std::string lockNote(const std::vector<model::GitLock>& locks, const base::Time& now);
std::string lockNote(const std::vector<model::GitLock>& locks);

}  // namespace larkspire::views
