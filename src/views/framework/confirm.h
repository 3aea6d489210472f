#pragma once

// The confirmations: every destructive, history-rewriting, publishing or
// sending action is confirmed in one dialog. A confirmation kind is a type
// its owning feature declares in its "views/<feature>/confirms.h", with the
// kind's readable name and the fields of its subject: what is confirmed
// (the paths, the lock, the revision) travels in the value, not in the
// feature's part, and goes with it when the dialog settles. A screen asks with
// requestConfirm and a value of that type, so a misspelt kind does not
// compile. The owner registers, in its registerX, the kind's row (icon, tone
// and texts, in confirmRows) and its operation (in confirmActions), which
// confirmAccept runs with the pending value. A kind without a registered
// operation shows its action disabled; one without a row is not drawn. A
// kind registered twice (two owners, or one owner twice) throws
// std::logic_error as the window's view state is built.
//
//   // views/recovery/confirms.h
//   struct ConfirmHistoryHardReset {
//     static constexpr std::string_view kind = "history-hard-reset";
//     std::string commit;
//   };
//   // the owner
//   s.confirmRows.add<recovery::ConfirmHistoryHardReset>(
//       {ConfirmIcon::Warning, true, ...});
//   s.confirmActions.add<recovery::ConfirmHistoryHardReset>(
//       [&part](const recovery::ConfirmHistoryHardReset& c) { part.reset(c.commit); });
//   // anyone
//   s.requestConfirm(recovery::ConfirmHistoryHardReset{hash});
//
// The rows' texts read the pending value through FrameworkPart::confirming.

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/time.h"
#include "model/repo.h"

namespace larkspire::views {

struct FrameworkPart;

// A confirmation kind: a type with its readable name as `kind` (the name
// shows in test traces and the design notes; nothing looks a kind up by it).
template <class C>
concept ConfirmKind = requires {
  { C::kind } -> std::convertible_to<std::string_view>;
};

// A confirmation of any kind, as the framework keeps the pending one; made
// from a value of the kind's type.
class AnyConfirm {
 public:
  AnyConfirm() = default;
  template <ConfirmKind C>
  AnyConfirm(C confirmation)  // implicit: a value of any kind is one
      : type_(&typeid(C)),
        kind_(C::kind),
        value_(std::make_shared<const C>(std::move(confirmation))) {}

  bool empty() const { return type_ == nullptr; }
  // The kind's readable name; empty for none.
  std::string_view kind() const { return kind_; }
  // The kind's type; void for none.
  std::type_index type() const { return type_ ? std::type_index(*type_) : typeid(void); }
  // The value when it is of kind C; null otherwise.
  template <ConfirmKind C>
  const C* as() const {
    return type_ && *type_ == typeid(C) ? static_cast<const C*>(value_.get()) : nullptr;
  }

 private:
  const std::type_info* type_ = nullptr;
  std::string_view kind_;
  std::shared_ptr<const void> value_;
};

// The badge icons of the confirmations (drawn by the widgets from the icon
// set).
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
// state and the pending value each time the dialog is drawn.
struct ConfirmRow {
  using Text = std::function<std::string()>;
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
  // Adds the kind's row; a second row of one kind throws std::logic_error.
  template <ConfirmKind C>
  void add(ConfirmRow row) {
    add(AnyConfirm(C{}), std::move(row));
  }
  // The kind of blank, a value of it with an empty subject.
  void add(AnyConfirm blank, ConfirmRow row);
  const ConfirmRow* find(std::type_index kind) const;
  // A value of each kind with an empty subject, in the order they were
  // added.
  std::vector<AnyConfirm> kinds() const;

 private:
  struct Entry {
    AnyConfirm blank;
    ConfirmRow row;
  };
  std::vector<Entry> rows_;
};

// The operations of the confirmation kinds, registered by the feature that
// owns each kind when the window's view state is built.
class ConfirmActions {
 public:
  using Operation = std::function<void(const AnyConfirm&)>;

  // Registers the kind's operation. A kind registered already throws
  // std::logic_error; an empty operation takes the kind's registration away,
  // the one deliberate way to put another in its place (a test's stand-in).
  template <ConfirmKind C>
  void add(std::function<void(const C&)> operation) {
    if (!operation) {
      add(typeid(C), nullptr);
      return;
    }
    add(typeid(C), [op = std::move(operation)](const AnyConfirm& c) { op(*c.template as<C>()); });
  }
  void add(std::type_index kind, Operation operation);
  template <ConfirmKind C>
  bool has() const {
    return has(typeid(C));
  }
  bool has(std::type_index kind) const;
  // Runs the operation of the confirmation's kind with it; false, and
  // nothing done, when none is registered.
  bool run(const AnyConfirm& confirmation) const;
  // The kinds with an operation.
  std::vector<std::type_index> kinds() const;

 private:
  std::map<std::type_index, Operation> operations_;
};

// Whether the given window draws a dialog now: one is pending, its kind has a
// row and the row belongs to that window.
bool confirmDrawnBy(const FrameworkPart& fw, bool settingsWindow);

// The pending confirmation as the given window draws it, in the shown
// language; nothing while none is pending, when the other window draws it,
// or for a kind without a row.
std::optional<ConfirmView> pendingConfirm(const FrameworkPart& fw, bool settingsWindow);

// A value of each kind that has a row, with an empty subject, in the order
// they were registered.
std::vector<AnyConfirm> confirmKinds(const FrameworkPart& fw);

// Shared by the rows' texts: a count as decimal text (the shown branch's
// upstream is the session's confirmUpstream).
std::string confirmCount(uint64_t n);
// The note listing lock files under the lock confirmations: per lock its
// path in the Git folder, " · " and its age relative to now, for the first
// 6, then "…" when there are more; one line each.
std::string lockNote(const std::vector<model::GitLock>& locks, const base::Time& now);
std::string lockNote(const std::vector<model::GitLock>& locks);

}  // namespace larkspire::views
