// The generic half of the confirmations: the registries of the kinds' rows
// and operations, and the dialog's close, accept and clean-up steps. The
// rows themselves are registered by the features (registerX).

#include <algorithm>
#include <stdexcept>
#include <string>

#include "views/framework/confirm.h"
#include "views/framework/format.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {
namespace {

// A kind runs only once its feature registered the operation, and while its
// row says it is ready.
bool actionEnabled(const FrameworkPart& fw, std::type_index kind, const ConfirmRow& r) {
  if (!fw.confirmActions.has(kind)) return false;
  return !r.ready || r.ready();
}

}  // namespace

void ConfirmRows::add(AnyConfirm blank, ConfirmRow row) {
  // One kind, one owner: a second row is a second feature (or the same one
  // twice) choosing a kind already taken, so the window is not built.
  if (find(blank.type())) {
    throw std::logic_error("confirmation row registered twice: " + std::string(blank.kind()));
  }
  rows_.push_back({std::move(blank), std::move(row)});
}

const ConfirmRow* ConfirmRows::find(std::type_index kind) const {
  for (const Entry& e : rows_) {
    if (e.blank.type() == kind) return &e.row;
  }
  return nullptr;
}

std::vector<AnyConfirm> ConfirmRows::kinds() const {
  std::vector<AnyConfirm> out;
  for (const Entry& e : rows_) out.push_back(e.blank);
  return out;
}

void ConfirmActions::add(std::type_index kind, Operation operation) {
  if (!operation) {
    operations_.erase(kind);
    return;
  }
  if (!operations_.try_emplace(kind, std::move(operation)).second) {
    throw std::logic_error(std::string("confirmation operation registered twice: ") + kind.name());
  }
}

bool ConfirmActions::has(std::type_index kind) const {
  return operations_.contains(kind);
}

bool ConfirmActions::run(const AnyConfirm& confirmation) const {
  auto it = operations_.find(confirmation.type());
  if (it == operations_.end()) return false;
  // A copy: the operation may take its own kind's registration away.
  Operation operation = it->second;
  operation(confirmation);
  return true;
}

std::vector<std::type_index> ConfirmActions::kinds() const {
  std::vector<std::type_index> out;
  for (const auto& [kind, operation] : operations_) out.push_back(kind);
  return out;
}

std::vector<AnyConfirm> confirmKinds(const FrameworkPart& fw) {
  return fw.confirmRows.kinds();
}

std::string confirmCount(uint64_t n) {
  return std::to_string(n);
}

std::string lockNote(const std::vector<model::GitLock>& locks, const base::Time& now) {
  constexpr size_t kListed = 6;
  std::string out;
  for (size_t i = 0; i < locks.size() && i < kListed; ++i) {
    if (i > 0) out += '\n';
    // A line feed in a name would start a line of its own: it is shown
    // marked, as the note shows every other control character.
    for (char c : locks[i].Rel) {
      if (c == '\n') {
        out += "\u27E8U+000A\u27E9";
      } else {
        out += c;
      }
    }
    out += " \u00B7 ";
    out += formatRelativeTime(locks[i].ModTime, now);
  }
  if (locks.size() > kListed) out += "\n\u2026";
  return out;
}
std::string lockNote(const std::vector<model::GitLock>& locks) {
  return lockNote(locks, base::Time::Now());
}

bool confirmDrawnBy(const FrameworkPart& fw, bool settingsWindow) {
  if (!fw.confirmOpen()) return false;
  const ConfirmRow* r = fw.confirmRows.find(fw.confirmType());
  return r && r->settingsWindow == settingsWindow;
}

std::optional<ConfirmView> pendingConfirm(const FrameworkPart& fw, bool settingsWindow) {
  if (!confirmDrawnBy(fw, settingsWindow)) return {};
  const ConfirmRow* r = fw.confirmRows.find(fw.confirmType());
  ConfirmView v;
  v.icon = r->icon;
  v.destructive = r->destructive;
  v.title = r->title();
  if (r->message) v.message = r->message();
  if (r->note) v.note = r->note();
  v.action = r->action();
  v.actionEnabled = actionEnabled(fw, fw.confirmType(), *r);
  return v;
}

void FrameworkPart::requestConfirm(AnyConfirm confirmation) {
  confirm_ = std::move(confirmation);
  confirmOpen_ = true;
  refresh();
}

void FrameworkPart::confirmCancel() {
  confirmOpen_ = false;
  settleConfirm();
  refresh();
}

void FrameworkPart::confirmAccept() {
  if (!confirmOpen_) return;
  const ConfirmRow* r = confirmRows.find(confirmType());
  if (!r || !actionEnabled(*this, confirmType(), *r)) return;
  // Closed first, so the operation may open the next confirmation; the
  // operation holds its own copy of the value, so the subject survives the
  // clean-up below.
  confirmOpen_ = false;
  AnyConfirm confirmation = confirm_;
  confirmActions.run(confirmation);
  settleConfirm();
  refresh();
}

void FrameworkPart::settleConfirm() {
  if (confirmOpen_) return;
  confirm_ = {};
}

}  // namespace larkspire::views
