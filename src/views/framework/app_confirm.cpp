// The generic half of the confirmations: the registries of the kinds' rows
// and operations, and the dialog's close, accept and clean-up steps. The
// rows themselves are registered by the features (registerX).

#include "views/framework/confirm.h"
#include "views/framework/format.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {
namespace {

// A kind runs only once its feature registered the operation, and while its
// row says it is ready.
bool actionEnabled(const FrameworkPart& fw, const ConfirmRow& r) {
  if (!fw.confirmActions.has(r.kind)) return false;
  return !r.ready || r.ready();
}

}  // namespace

void ConfirmRows::add(ConfirmRow row) {
  for (ConfirmRow& r : rows_) {
    if (r.kind == row.kind) {
      r = std::move(row);
      return;
    }
  }
  rows_.push_back(std::move(row));
}

const ConfirmRow* ConfirmRows::find(std::string_view kind) const {
  for (const ConfirmRow& r : rows_) {
    if (r.kind == kind) return &r;
  }
  return nullptr;
}

std::vector<std::string_view> ConfirmRows::kinds() const {
  std::vector<std::string_view> out;
  for (const ConfirmRow& r : rows_) out.push_back(r.kind);
  return out;
}

void ConfirmActions::add(std::string kind, Operation operation) {
  if (!operation) {
    operations_.erase(kind);
    return;
  }
  operations_[std::move(kind)] = std::move(operation);
}

bool ConfirmActions::has(std::string_view kind) const {
  return operations_.find(kind) != operations_.end();
}

bool ConfirmActions::run(std::string_view kind) const {
  auto it = operations_.find(kind);
  if (it == operations_.end()) return false;
  // A copy: the operation may register another one for its own kind.
  Operation operation = it->second;
  operation();
  return true;
}

std::vector<std::string_view> ConfirmActions::kinds() const {
  std::vector<std::string_view> out;
  for (const auto& [kind, operation] : operations_) out.push_back(kind);
  return out;
}

std::vector<std::string_view> confirmKinds(const FrameworkPart& fw) {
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
  const ConfirmRow* r = fw.confirmRows.find(fw.confirmKind());
  return r && r->settingsWindow == settingsWindow;
}

std::optional<ConfirmView> pendingConfirm(const FrameworkPart& fw, bool settingsWindow) {
  if (!confirmDrawnBy(fw, settingsWindow)) return {};
  const ConfirmRow* r = fw.confirmRows.find(fw.confirmKind());
  ConfirmView v;
  v.icon = r->icon;
  v.destructive = r->destructive;
  v.title = r->title();
  if (r->message) v.message = r->message();
  if (r->note) v.note = r->note();
  v.action = r->action();
  v.actionEnabled = actionEnabled(fw, *r);
  return v;
}

void FrameworkPart::requestConfirm(std::string_view kind) {
  confirmKind_ = std::string(kind);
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
  const ConfirmRow* r = confirmRows.find(confirmKind_);
  if (!r || !actionEnabled(*this, *r)) return;
  // Closed first, so the operation may open the next confirmation; list
  // subjects reach it as copies, so they survive the clean-up below.
  confirmOpen_ = false;
  std::string kind = confirmKind_;
  confirmActions.run(kind);
  settleConfirm();
  refresh();
}

void FrameworkPart::settleConfirm() {
  if (confirmOpen_) return;
  // Subjects that stay until the next request overwrites them (the lock, the
  // submodule, the recorded resolution) are not emptied here.
  confirmKind_.clear();
  confirmStash.clear();
  confirmStashPath.clear();
  confirmStashOps.clear();
  confirmStashExpected.clear();
  confirmStashMessage.clear();
  confirmStashHunks = 0;
  confirmStashFiles = 0;
  confirmDiscard.clear();
  confirmDiscardPaths.clear();
  confirmSecretPaths.clear();
  confirmWorktree.clear();
  confirmRemote.clear();
  confirmTag.clear();
  confirmResetHash.clear();
  confirmSubjects.clear();
}

}  // namespace larkspire::views
