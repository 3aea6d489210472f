// The workbench's checks that the framework and the other features share,
// and the texts of its confirmations.

#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/format.h"

namespace larkspire::views {

bool WorkbenchPart::repoChanged(std::string_view id, const model::RepoChange& change) {
  if (!app().gitRepo || app().gitRepo->ID != id || app().gitOpening) return false;
  app().repoWritten(change);
  return true;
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

std::string WorkbenchPart::operationLabel() const {
  return views::operationLabel(app());
}

std::string WorkbenchPart::branchLabel() const {
  return views::branchLabel(app());
}

}  // namespace larkspire::views
