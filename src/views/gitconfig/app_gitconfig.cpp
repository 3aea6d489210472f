/*
 * Holds the logic behind the configuration viewer, the sparse-checkout dialog and the Git output
 * log, apart from their drawing. Free functions filter entries and records, build the copied text
 * and parse patterns, and the part's methods apply them to its own state. A load captures the
 * repository's ID, makes its Git call in a background function that writes to a shared result, and
 * moves that result into the part on completion. Completions compare the captured ID with the
 * repository shown by then and drop a stale result. Sparse changes go from request to confirmation
 * to run, gated by sparseBusy, and end in a fresh load.
 */
#include <algorithm>
#include <memory>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/gitconfig/confirms.h"
#include "views/gitconfig/gitconfig_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// False when no repository is open, even for an empty ID. A completion that tests with this
// therefore needs a repository on screen, unlike one that compares through repoIDOf.
bool configShown(const SessionPart& s, const std::string& repoID) {
  return s.gitRepo && s.gitRepo->ID == repoID;
}

// Without an open repository the ID is empty, which lets loadGitConfig run and still recognise its
// own completion.
std::string repoIDOf(const SessionPart& s) {
  return s.gitRepo ? s.gitRepo->ID : std::string();
}

std::string lowered(std::string_view s) {
  return base::ToLower(s);
}

// The filter as the dialogs compare it: trimmed and lower-cased.
std::string needleOf(std::string_view filter) {
  return lowered(base::TrimSpace(filter));
}

// The needle must already be lower-cased, as needleOf leaves it; here just the text searched is
// lowered. The size test saves that copy when the text is too short to match.
bool containsLower(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  return lowered(hay).find(needle) != std::string::npos;
}

// Shared by the request and the run, so both refuse an empty pattern list with the same code and
// message.
base::Err noPatterns() {
  return apperr::New(apperr::codes::Validation, "git.sparse", "at least one pattern is required");
}

}  // namespace

// The result points into the entries passed in, so it must not outlive them or a change to that
// vector.
std::vector<const model::GitConfigEntry*> filterGitConfigEntries(
    const std::vector<model::GitConfigEntry>& entries, std::string_view filter) {
  const std::string needle = needleOf(filter);
  std::vector<const model::GitConfigEntry*> out;
  out.reserve(entries.size());
  for (const model::GitConfigEntry& e : entries) {
    // The needle is prepared once, before the loop: " lovelace " becomes "lovelace" and matches
    // the value "Ada Lovelace", though neither the key nor the origin contains it.
    if (needle.empty() || containsLower(e.Key, needle) || containsLower(e.Value, needle) ||
        containsLower(e.Origin, needle)) {
      out.push_back(&e);
    }
  }
  return out;
}

std::string gitConfigCopyText(const std::vector<const model::GitConfigEntry*>& entries) {
  std::string text;
  for (const model::GitConfigEntry* e : entries) {
    // The separator goes in front of an entry once there is text, so the copied text does not end
    // in a line feed.
    if (!text.empty()) text += '\n';
    text += e->Key;
    if (!e->Value.empty()) text += "=" + e->Value;
  }
  return text;
}

// Returns positions instead of pointers, so a caller must look them up in the same, unchanged
// records.
std::vector<size_t> filterOutputIndexes(const std::vector<model::CommandRecord>& records,
                                        std::string_view filter) {
  const std::string needle = needleOf(filter);
  std::vector<size_t> out;
  for (size_t i = 0; i < records.size(); ++i) {
    const model::CommandRecord& r = records[i];
    // Joining first lets a filter span two arguments: "FETCH ORIGIN" finds the record with fetch
    // and origin. The "git " that outputCommandLine puts in front is not searched.
    if (needle.empty() || containsLower(base::Join(r.Args, " "), needle) ||
        containsLower(r.Stderr, needle)) {
      out.push_back(i);
    }
  }
  return out;
}

std::string outputCommandLine(const model::CommandRecord& r) {
  return "git " + base::Join(r.Args, " ");
}

std::string outputExitText(const model::CommandRecord& r) {
  return "exit " + std::to_string(r.ExitCode) + " · " + std::to_string(r.DurationMS) + "ms";
}

std::vector<std::string> splitSparsePatterns(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    // A last line without a line feed makes find return npos; the minimum turns that into the rest
    // of the text and keeps end + 1 below from wrapping to zero.
    size_t end = std::min(text.find('\n'), text.size());
    std::string pattern(base::TrimSpace(text.substr(0, end)));
    text.remove_prefix(std::min(end + 1, text.size()));
    // For " src ", an empty line and "src" again, the first gives "src", the second is empty and
    // the third is already in the list, so one pattern remains.
    if (pattern.empty() || std::find(out.begin(), out.end(), pattern) != out.end()) continue;
    out.push_back(std::move(pattern));
  }
  return out;
}

// ---- configuration
// -----------------------------------------------------------

void GitConfigPart::openGitConfig() {
  SessionPart& s = session();
  if (!s.services().Config()) return;
  gitConfigOpen = true;
  // A filter left from the last visit would hide entries in a viewer that has just opened.
  gitConfigSearch.clear();
  loadGitConfig();
  s.refresh();
}

// A load under way is not cancelled; its completion still stores the entries for the next opening.
void GitConfigPart::closeGitConfig() {
  gitConfigOpen = false;
  session().refresh();
}

void GitConfigPart::loadGitConfig() {
  SessionPart& s = session();
  if (!s.services().Config()) return;
  const std::string repoID = repoIDOf(s);
  // Set before the task starts, so the refresh after an opening already shows the viewer as busy.
  gitConfigBusy = true;
  auto config = s.services().Config();
  // Both functions hold this result: the background one fills it and the completion moves it out,
  // so the part's own fields are not touched while Git runs.
  auto out = std::make_shared<std::vector<model::GitConfigEntry>>();
  s.background(
      "git.config.list", TaskKind::Normal,
      [config, repoID, out](const base::Context& ctx) -> base::Err {
        auto got = config->ConfigEntries(ctx, repoID);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        SessionPart& s = session();
        // A stale completion leaves before touching gitConfigBusy, so it cannot end the busy state
        // of a load started for another repository.
        if (repoIDOf(s) != repoID) return;
        gitConfigBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          gitConfigEntries = std::move(*out);
        }
        s.refresh();
      });
}

std::vector<const model::GitConfigEntry*> GitConfigPart::filteredGitConfigEntries() const {
  return filterGitConfigEntries(gitConfigEntries, gitConfigSearch);
}

void GitConfigPart::copyGitConfig() {
  const std::string text = gitConfigCopyText(filteredGitConfigEntries());
  // Empty text alone does not prove that nothing was kept, since an entry with neither key nor
  // value also adds none; the list itself is checked too.
  if (text.empty() && filteredGitConfigEntries().empty()) return;
  SessionPart& s = session();
  if (s.host()) s.host()->Copy(text);
  s.ShowToast(L::WorkbenchCopied());
  s.refresh();
}

// ---- sparse checkout
// -----------------------------------------------------------

void GitConfigPart::openSparseCheckout() {
  SessionPart& s = session();
  if (!s.services().Worktrees() || !s.gitRepo || s.gitRepo->Root.empty() || s.gitOpening) return;
  sparseOpen = true;
  sparseNoPatterns = false;
  // Busy from the first refresh on, so applying and disabling are refused until the load has
  // finished.
  sparseBusy = true;
  loadSparseCheckout();
  s.refresh();
}

void GitConfigPart::closeSparseCheckout() {
  sparseOpen = false;
  session().refresh();
}

void GitConfigPart::loadSparseCheckout() {
  SessionPart& s = session();
  if (!s.services().Worktrees()) return;
  const std::string repoID = repoIDOf(s);
  sparseBusy = true;
  auto worktrees = s.services().Worktrees();
  auto out = std::make_shared<model::SparseCheckout>();
  s.background(
      "git.sparse", TaskKind::Normal,
      [worktrees, repoID, out](const base::Context& ctx) -> base::Err {
        auto got = worktrees->SparseCheckout(ctx, repoID);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        SessionPart& s = session();
        if (!configShown(s, repoID)) return;
        sparseBusy = false;
        if (err) {
          s.reportError(err);
        } else {
          sparseEnabled = out->Enabled;
          sparseCone = out->Cone;
          // Replaces whatever was in the editor, one pattern a line, so edits made before a reload
          // finishes are lost. After an error the text stays.
          sparseText = base::Join(out->Patterns, "\n");
        }
        s.refresh();
      });
}

void GitConfigPart::requestSparseApply() {
  SessionPart& s = session();
  if (!s.services().Worktrees() || sparseBusy) return;
  // Worked out anew at each press, so a usable list also takes back an earlier refusal.
  sparseNoPatterns = splitSparsePatterns(sparseText).empty();
  if (sparseNoPatterns) {
    s.reportError(noPatterns());
    s.refresh();
    return;
  }
  s.requestConfirm(gitconfig::ConfirmApplySparse{});
  s.refresh();
}

namespace {

// The completion of apply and disable: the dialog stays (or comes back) and
// reloads what Git now reports.
void sparseChanged(GitConfigPart& part, const std::string& repoID, const base::Err& err,
                   std::string toast) {
  SessionPart& s = part.session();
  if (!configShown(s, repoID)) return;
  // Cleared before the error check, so a failed change can be tried again with the text still in
  // the editor.
  part.sparseBusy = false;
  if (err) {
    s.reportError(err);
    s.refresh();
    return;
  }
  s.clearError();
  s.ShowToast(std::move(toast));
  part.sparseOpen = true;
  s.repoWritten({.worktree = true, .config = true});
  // Sets sparseBusy again, so the next change has to wait until the dialog shows what Git now
  // holds.
  part.loadSparseCheckout();
  s.refresh();
}

}  // namespace

void GitConfigPart::runSparseApply() {
  SessionPart& s = session();
  if (!s.services().Worktrees() || sparseBusy) return;
  // Parsed again from the text as it stands on acceptance, by the same function that counts the
  // patterns for the confirmation's message.
  std::vector<std::string> patterns = splitSparsePatterns(sparseText);
  if (patterns.empty()) {
    s.reportError(noPatterns());
    s.refresh();
    return;
  }
  const bool cone = sparseCone;
  const std::string repoID = repoIDOf(s);
  sparseBusy = true;
  auto worktrees = s.services().Worktrees();
  s.background(
      "git.sparse.set", TaskKind::Normal,
      [worktrees, repoID, patterns = std::move(patterns),
       cone](const base::Context& ctx) -> base::Err {
        auto got = worktrees->SetSparseCheckout(ctx, repoID, patterns, cone);
        return got ? nullptr : got.error();
      },
      [this, repoID](const base::Err& err) {
        sparseChanged(*this, repoID, err, L::WorkbenchSparseApplied());
      });
}

void GitConfigPart::requestSparseDisable() {
  SessionPart& s = session();
  if (!s.services().Worktrees() || sparseBusy) return;
  s.requestConfirm(gitconfig::ConfirmDisableSparse{});
  s.refresh();
}

void GitConfigPart::runSparseDisable() {
  SessionPart& s = session();
  if (!s.services().Worktrees() || sparseBusy) return;
  const std::string repoID = repoIDOf(s);
  sparseBusy = true;
  auto worktrees = s.services().Worktrees();
  s.background(
      "git.sparse.disable", TaskKind::Normal,
      [worktrees, repoID](const base::Context& ctx) {
        return worktrees->DisableSparseCheckout(ctx, repoID);
      },
      [this, repoID](const base::Err& err) {
        sparseChanged(*this, repoID, err, L::WorkbenchSparseDisabledToast());
      });
}

// ---- output log
// -----------------------------------------------------------------

void GitConfigPart::openOutput() {
  // Opens even when loadOutput returns early; records from an earlier load show until new ones
  // arrive.
  outputOpen = true;
  loadOutput();
  session().refresh();
}

void GitConfigPart::closeOutput() {
  outputOpen = false;
  session().refresh();
}

void GitConfigPart::loadOutput() {
  SessionPart& s = session();
  if (!s.services().Repositories() || !s.gitRepo || s.gitRepo->Root.empty()) return;
  const std::string repoID = s.gitRepo->ID;
  auto repositories = s.services().Repositories();
  auto out = std::make_shared<std::vector<model::CommandRecord>>();
  s.background(
      "git.output", TaskKind::Quiet,
      [repositories, repoID, out](const base::Context& ctx) -> base::Err {
        auto got = repositories->Output(ctx, repoID, 50);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        SessionPart& s = session();
        // Another repository's commands never fill the log shown now.
        if (!configShown(s, repoID)) return;
        if (err) {
          s.reportError(err);
        } else {
          gitOutput = std::move(*out);
        }
        s.refresh();
      });
}

std::vector<size_t> GitConfigPart::filteredOutputIndexes() const {
  return filterOutputIndexes(gitOutput, gitOutputSearch);
}

// The busy flags are cleared here because completions for the closed repository return before they
// would do it.
void GitConfigPart::resetGitConfigDialogs() {
  gitConfigOpen = false;
  gitConfigBusy = false;
  gitConfigEntries.clear();
  gitConfigSearch.clear();
  sparseOpen = false;
  sparseBusy = false;
  sparseEnabled = false;
  sparseCone = false;
  sparseText.clear();
  outputOpen = false;
}

}  // namespace larkspire::views
