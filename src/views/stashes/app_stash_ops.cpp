// The operations that change the stash list: stashing all changes or one
// file, applying and popping, dropping one or several stashes. A stash ref
// is a position that any new stash renumbers, so apply, pop and drop first
// check that the ref still names the entry the user saw (same message and
// time) and refuse, reloading the list, when it does not.

#include <algorithm>
#include <memory>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/stashes/confirms.h"
#include "views/stashes/stashes_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The listed entry of ref; nothing when the shown list has none.
std::optional<model::Stash> listedStash(const SessionPart& session, std::string_view ref) {
  for (const model::Stash& s : session.gitStashes) {
    if (s.Ref == ref) return s;
  }
  return std::nullopt;
}

// What a new stash writes: the list, and the changes it took away.
constexpr model::RepoChange kStashed{.index = true, .worktree = true, .stashes = true};

// Work step: whether every seen entry is still at its ref.
base::Err checkStashesSeen(service::StashesAPI& stashes, const base::Context& ctx,
                           const std::string& id, const std::vector<model::Stash>& seen) {
  auto list = stashes.Stashes(ctx, id);
  if (!list) return list.error();
  for (const model::Stash& s : seen) {
    auto it = std::ranges::find(*list, s.Ref, &model::Stash::Ref);
    if (it == list->end() || it->Message != s.Message || !(it->Time == s.Time)) {
      return apperr::New(apperr::codes::GitStale, "git.stash",
                         s.Ref + " no longer names the stash shown");
    }
  }
  return nullptr;
}

// Work step: the newest snapshot of kind "stash" (the last drop's), which
// becomes the undo target; none when the listing fails.
model::Snapshot newestStashSnapshot(service::RecoveryAPI& recovery, const std::string& id) {
  auto snaps = recovery.Snapshots(id);
  if (!snaps) return {};
  for (const model::Snapshot& s : *snaps) {
    if (s.Kind == "stash") return s;
  }
  return {};
}

}  // namespace

void StashesPart::createStash() {
  if (!session().gitRepo || !session().services().Stashes()) return;
  if (stashableCount() == 0) {
    // the banner with the text alone, no error code
    session().clearError();
    session().ShowError(L::WorkbenchStashNothing());
    return;
  }
  model::StashRequest req;
  req.RepoID = session().gitRepo->ID;
  req.Message = std::string(base::TrimSpace(gitStashMessage));
  req.IncludeUntracked = gitStashIncludeUntracked && !gitStashStagedOnly;
  req.StagedOnly = gitStashStagedOnly;
  session().background(
      "git.stash.create", TaskKind::Normal,
      [stashes = session().services().Stashes(), req](const base::Context& ctx) {
        return stashes->Stash(ctx, req);
      },
      [this](const base::Err& err) {
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        gitStashMessage.clear();
        session().ShowToast(L::WorkbenchStashCreated());
        session().repoWritten(kStashed);
        session().refresh();
      });
}

void StashesPart::createStashPath(const std::string& rawPath) {
  // A file name is literal (" a" and "a " are files): only a blank one is
  // refused.
  const std::string& path = rawPath;
  if (!session().gitRepo || path.empty() || !session().services().Stashes()) return;
  model::StashRequest req;
  req.RepoID = session().gitRepo->ID;
  req.Message = L::WorkbenchStashPathMessage(path);
  if (session().gitStatus) {
    for (const model::Change& c : session().gitStatus->Changes) {
      if (c.Untracked && c.Path == path) req.IncludeUntracked = true;
    }
  }
  req.Paths = {path};
  session().background(
      "git.stash.path", TaskKind::Normal,
      [stashes = session().services().Stashes(), req](const base::Context& ctx) {
        return stashes->Stash(ctx, req);
      },
      [this, path](const base::Err& err) {
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        session().ShowToast(L::WorkbenchStashPathDone(path));
        session().repoWritten(kStashed);
        session().refresh();
      });
}

void StashesPart::applyStash(bool pop) {
  const std::optional<model::Stash> seen = selectedStashEntry();
  if (!seen || !session().gitRepo || !session().services().Stashes()) return;
  model::StashRequest req;
  req.RepoID = session().gitRepo->ID;
  req.Ref = seen->Ref;
  req.RestoreIndex = gitStashRestoreIndex;
  req.Pop = pop;
  session().background(
      "git.stash.apply", TaskKind::Normal,
      [stashes = session().services().Stashes(), req,
       seen = *seen](const base::Context& ctx) -> base::Err {
        if (base::Err e = checkStashesSeen(*stashes, ctx, req.RepoID, {seen})) return e;
        return stashes->Stash(ctx, req);
      },
      [this, pop](const base::Err& err) {
        if (apperr::Is(err, apperr::codes::GitStale)) {
          // Refused before Git ran: nothing changed but the list shown. A
          // status read would clear the banner that says so.
          session().reportError(err);
          reloadStashes();
          session().refresh();
          return;
        }
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
        }
        // A pop that stopped on a conflict keeps its stash.
        session().repoWritten({.index = true, .worktree = true, .stashes = pop && !err});
        session().refresh();
      });
}

void StashesPart::requestDropStash() {
  const std::optional<model::Stash> s = selectedStashEntry();
  if (!s) return;
  session().requestConfirm(stashes::ConfirmDropStash{s->Ref});
}

void StashesPart::dropStash(const std::string& rawRef) {
  const std::string ref(base::TrimSpace(rawRef));
  auto stashes = session().services().Stashes();
  auto recovery = session().services().Recovery();
  if (!session().gitRepo || ref.empty() || !stashes || !recovery) return;
  const std::string id = session().gitRepo->ID;
  const std::optional<model::Stash> seen = listedStash(session(), ref);
  model::StashRequest req;
  req.RepoID = id;
  req.Ref = ref;
  req.Drop = true;
  auto snap = std::make_shared<model::Snapshot>();
  session().background(
      "git.stash.drop", TaskKind::Normal,
      [stashes, recovery, req, seen, snap](const base::Context& ctx) -> base::Err {
        if (!seen) {
          return apperr::New(apperr::codes::GitStale, "git.stash",
                             req.Ref + " is not in the stash list shown");
        }
        if (base::Err e = checkStashesSeen(*stashes, ctx, req.RepoID, {*seen})) return e;
        if (base::Err e = stashes->Stash(ctx, req)) return e;
        *snap = newestStashSnapshot(*recovery, req.RepoID);
        return nullptr;
      },
      [this, id, snap](const base::Err& err) {
        if (err) {
          session().reportError(err);
          if (apperr::Is(err, apperr::codes::GitStale)) reloadStashes();
          session().refresh();
          return;
        }
        if (!snap->ID.empty()) session().setUndoTarget(id, {*snap});
        session().repoWritten({.stashes = true});
        session().refresh();
      });
}

std::vector<std::string> StashesPart::selectedStashRefs() const {
  std::vector<std::string> out;
  for (const model::Stash& s : session().gitStashes) {
    if (gitStashSelection.contains(s.Ref)) out.push_back(s.Ref);
  }
  return out;
}

void StashesPart::requestDropStashes(const std::vector<std::string>& refs) {
  if (refs.size() < 2) return;
  session().requestConfirm(stashes::ConfirmDropStashes{refs});
  session().refresh();
}

void StashesPart::dropStashes(std::vector<std::string> refs) {
  auto stashes = session().services().Stashes();
  auto recovery = session().services().Recovery();
  if (!session().gitRepo || !stashes || !recovery || refs.empty()) return;
  refs = stashDropOrder(refs);
  if (refs.empty()) return;
  const std::string id = session().gitRepo->ID;
  std::vector<model::Stash> seen;
  bool unlisted = false;
  for (const std::string& r : refs) {
    if (auto s = listedStash(session(), r)) {
      seen.push_back(*s);
    } else {
      unlisted = true;
    }
  }
  auto done = std::make_shared<int>(0);
  auto snap = std::make_shared<model::Snapshot>();
  session().background(
      "git.stash.drop-many", TaskKind::Normal,
      [stashes, recovery, id, refs, seen, unlisted, done,
       snap](const base::Context& ctx) -> base::Err {
        // Checked once before the first drop: the highest-first order keeps
        // every later ref in place.
        if (unlisted) {
          return apperr::New(apperr::codes::GitStale, "git.stash",
                             "a chosen stash is not in the stash list shown");
        }
        if (base::Err e = checkStashesSeen(*stashes, ctx, id, seen)) return e;
        base::Err first;
        for (const std::string& ref : refs) {
          model::StashRequest req;
          req.RepoID = id;
          req.Ref = ref;
          req.Drop = true;
          if (base::Err e = stashes->Stash(ctx, req)) {
            if (!first) first = e;
          } else {
            ++*done;
          }
        }
        if (*done > 0) *snap = newestStashSnapshot(*recovery, id);
        return first;
      },
      [this, id, done, snap](const base::Err& err) {
        if (!session().gitRepo || session().gitRepo->ID != id) return;
        gitStashSelection.clear();
        if (*done > 0) {
          session().ShowToast(L::WorkbenchDropStashesDone(std::to_string(*done)));
          if (!snap->ID.empty()) session().setUndoTarget(id, {*snap});
        }
        if (err) {
          session().reportError(err);
        } else if (*done > 0) {
          session().clearError();
        }
        // A refusal before the first drop changed nothing but shows a list
        // that is no longer the repository's.
        if (apperr::Is(err, apperr::codes::GitStale)) {
          reloadStashes();
        } else {
          session().repoWritten({.stashes = true});
        }
        session().refresh();
      });
}

}  // namespace larkspire::views
