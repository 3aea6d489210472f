#pragma once

// The confirmation registry: every destructive, history-rewriting,
// publishing or sending action is confirmed in one dialog. A screen stores
// the subject in the confirmation fields of App and calls requestConfirm with
// the kind's name; the table turns the kind into the dialog's icon, tone and
// texts, and App::confirmAccept runs the operation that the feature owning the
// kind registered. A kind without a registered operation shows its action
// disabled.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views {

struct App;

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

// The operations of the confirmation kinds, registered by the feature that
// owns each kind when the window's view state is built.
class ConfirmActions {
 public:
  using Operation = std::function<void(App&)>;

  // Registers the kind's operation, replacing an earlier one; an empty one
  // takes the kind's registration away.
  void add(std::string kind, Operation operation);
  bool has(std::string_view kind) const;
  // Runs the kind's operation; false, and nothing done, when none is
  // registered.
  bool run(std::string_view kind, App& app) const;

 private:
  std::map<std::string, Operation, std::less<>> operations_;
};

// "clear-notes" and "reset-settings" are drawn by the settings window, every
// other kind by the main window.
bool isSettingsConfirmKind(std::string_view kind);

// Whether the given window draws a dialog now: one is pending, it belongs to
// that window and its kind has a row.
bool confirmDrawnBy(const App& app, bool settingsWindow);

// The pending confirmation as the given window draws it, in the shown
// language; nothing while none is pending, when the other window draws it,
// or for a kind without a row.
std::optional<ConfirmView> pendingConfirm(const App& app, bool settingsWindow);

// The kinds that have a row, in the table's order.
std::vector<std::string_view> confirmKinds();

}  // namespace larkspire::views
