// The push road: where the current branch goes, the scan before every push,
// the preflight dialog's confirmation, the push by its kind and the push-as
// dialog.

#include <algorithm>
#include <memory>
#include <string>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/context.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/push/confirms.h"
#include "views/push/push_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;
namespace kind = model::push_target_kind;

namespace {

// Used by the done steps to drop a result when the user has switched repositories meanwhile. An
// empty ID matches nothing, not even a repository whose own ID is empty.
bool shownRepoIs(const SessionPart& s, const std::string& repoID) {
  return s.gitRepo && !repoID.empty() && s.gitRepo->ID == repoID;
}

// A cancellation arrives either as the context's error or as an application error with the
// Cancelled code. Both must be recognised, or a cancelled push would be reported as a failure.
bool cancelled(const base::Err& err) {
  return base::Is(err, base::Canceled) || apperr::Is(err, apperr::codes::Cancelled);
}

// The current branch's name: the status's, else the repository's.
std::string currentBranchOf(const SessionPart& s) {
  // A missing status and a status with a blank branch both fall back to the repository. The result
  // can still be empty, so callers that need a name check it.
  std::string name = s.gitStatus ? std::string(base::TrimSpace(s.gitStatus->Branch)) : "";
  if (name.empty() && s.gitRepo) name = std::string(base::TrimSpace(s.gitRepo->Branch));
  return name;
}

// Replaces the banner with a toast but does not redraw; each caller follows with its own refresh.
void cancelledToast(SessionPart& s) {
  s.clearError();
  s.ShowToast(L::WorkbenchSyncCanceled());
}

// Work step of a force push that went through: the snapshot it saved of the
// replaced remote tip, the newest force-push one made since `since`. None
// when the remote already held the commit (no snapshot) or the listing fails.
model::Snapshot forcePushSnapshotSince(service::RecoveryAPI& recovery, const std::string& id,
                                       base::Time since) {
  // The loop returns its first match, so the result is the newest snapshot only while the listing
  // comes newest first.
  auto snaps = recovery.Snapshots(id);
  if (!snaps) return {};
  for (const model::Snapshot& s : *snaps) {
    if (s.Action == model::snapshot_action::ForcePush &&
        s.CreatedAt.UnixNano() >= since.UnixNano()) {
      return s;
    }
  }
  return {};
}

}  // namespace

// Matters only when the plan has blocking findings: confirmPushPreflight then refuses until this
// holds.
bool PushPart::pushPreflightPhraseOK() const {
  return pushPhraseMatches(pushPreflightPhrase);
}

// Decides without starting anything; runPush acts on the answer. Only Scan and OtherName come back
// with a filled request. The other steps return early, so their callers must not read req or
// target.
PushRoute PushPart::pushRoute(model::SyncRequest req) const {
  const SessionPart& s = session();
  PushRoute out;
  if (!s.gitRepo || s.gitRepo->Root.empty() || s.gitOpening) return out;
  const std::string upstream =
      s.gitStatus ? std::string(base::TrimSpace(s.gitStatus->Upstream)) : "";
  req.Remote = std::string(base::TrimSpace(req.Remote));
  req.Branch = std::string(base::TrimSpace(req.Branch));
  // With no upstream, no remote named and no wish to set one, a plain push has no destination and
  // the user is asked. A force push passes on to the scan even then.
  const bool somewhere = !upstream.empty() || !req.Remote.empty() || req.SetUpstream;
  if (somewhere) {
    // Both counts must be above zero: 2 ahead and 3 behind is diverged, while 2 ahead and 0 behind
    // goes on to the scan. A force push skips this stop, since replacing the remote tip is its
    // purpose.
    const bool diverged = s.gitStatus && s.gitStatus->Ahead > 0 && s.gitStatus->Behind > 0;
    if (!req.ForceWithLease && diverged) {
      out.step = PushStep::Diverged;
      return out;
    }
  } else if (!req.ForceWithLease) {
    out.step = PushStep::AskUpstream;
    return out;
  }
  req.RepoID = s.gitRepo->ID;
  out.step = PushStep::Scan;
  out.target = {kind::Branch, req.Remote, req.Branch, {}, req.SetUpstream, req.ForceWithLease};
  // Without a remote named, the branch goes where it tracks: the scan alone
  // would take "origin" and the local name.
  if (req.Remote.empty() && !upstream.empty()) {
    if (auto split = s.splitUpstream(upstream)) {
      // The upstream belongs to the current branch, so its name matters only when that branch is
      // pushed. With "topic" tracking "origin/topic", the push goes to origin as "topic". If the
      // request names "other" while "topic" is current, only the remote is taken and "other" keeps
      // its name.
      const std::string current = currentBranchOf(s);
      const std::string local = req.Branch.empty() ? current : req.Branch;
      if (split->Branch == local || local != current) {
        req.Remote = split->Remote;
        req.Branch = local;
        out.target.Remote = req.Remote;
        out.target.Branch = req.Branch;
      } else if (req.ForceWithLease || req.SetUpstream) {
        // Reached when "topic" tracks "origin/main" and the request forces or sets an upstream.
        // Neither may land on a branch of another name, so no destination is chosen here.
        out.step = PushStep::Refused;
        return out;
      } else {
        // The plain push of "topic" tracking "origin/main" gets a Head target for origin and
        // "main". It is only a proposal: pushOtherName still has to find out whether the Git
        // configuration allows it.
        req.Remote = split->Remote;
        req.Branch = split->Branch;
        out.step = PushStep::OtherName;
        out.target = {kind::Head, req.Remote, req.Branch, {}, false, false};
      }
    }
  }
  out.req = std::move(req);
  return out;
}

// Entry for pushes that name no fixed target. Nothing is sent from here: the paths that go on to
// push lead through startPushPreflightTarget, so the scan comes first.
void PushPart::runPush(model::SyncRequest req) {
  SessionPart& s = session();
  PushRoute route = pushRoute(std::move(req));
  switch (route.step) {
    case PushStep::None:
      return;
    case PushStep::Diverged:
      s.ShowError(BannerState{.Msg = L::WorkbenchDiverged(), .DivergedBlock = true});
      return;
    case PushStep::AskUpstream:
      s.requestConfirm(push::ConfirmPushUpstream{});
      return;
    case PushStep::Refused:
      s.reportError(apperr::New(apperr::codes::Validation, "git.push",
                                "the upstream has another name than the branch"));
      s.refresh();
      return;
    case PushStep::OtherName:
      pushOtherName(std::move(route.req), std::move(route.target));
      return;
    case PushStep::Scan:
      startPushPreflightTarget(std::move(route.req), std::move(route.target));
      return;
  }
}

// Reads push.default in the background and lets it choose between the tracked branch, the branch's
// own name and a banner that leaves the choice to the user. The mode string is shared because the
// work step fills it and the done step reads it afterwards.
void PushPart::pushOtherName(model::SyncRequest req, model::PushTarget tracked) {
  auto config = session().services().Config();
  if (!config || pushPreflightBusy) return;
  auto mode = std::make_shared<std::string>();
  const std::string repoID = req.RepoID;
  session().background(
      "git.config.read", TaskKind::Sync,
      [config, repoID, mode](const base::Context& ctx) -> base::Err {
        auto entries = config->ConfigEntries(ctx, repoID);
        if (!entries) return entries.error();
        // The last entry wins, as in Git.
        for (const model::GitConfigEntry& e : *entries) {
          // There is no break on a match, so a global "simple" followed by a local "current" ends
          // as "current". Key and value are lowered because the done step compares with lower-case
          // words.
          if (base::ToLower(e.Key) == "push.default")
            *mode = base::ToLower(base::TrimSpace(e.Value));
        }
        return {};
      },
      [this, req = std::move(req), tracked = std::move(tracked), mode](const base::Err& err) {
        SessionPart& s = session();
        if (!shownRepoIs(s, req.RepoID)) return;
        if (err && cancelled(err)) {
          cancelledToast(s);
          s.refresh();
          return;
        }
        // A configuration that cannot be read refuses, as the default does.
        const std::string how = err ? "" : *mode;
        // Git accepts "tracking" as an old synonym of "upstream". An unset value, "simple",
        // "matching" and "nothing" all fall through to the banner.
        if (how == "upstream" || how == "tracking") {
          startPushPreflightTarget(req, tracked);
        } else if (how == "current") {
          pushOwnName();
        } else {
          // For "topic" tracking "origin/main" the message is given "topic", "origin/main" and
          // "origin/topic", the last being where a push under its own name would go.
          const std::string branch = currentBranchOf(s);
          s.ShowError(BannerState{.Msg = L::WorkbenchPushOtherName(branch, trackedUpstream(),
                                                                   tracked.Remote + "/" + branch),
                                  .PushOtherNameBlock = true});
        }
      });
}

// The upstream in its joined form, such as "origin/main", or an empty string without a status or
// an upstream. Callers split it with splitUpstream and stop when that fails.
std::string PushPart::trackedUpstream() const {
  const SessionPart& s = session();
  return s.gitStatus ? std::string(base::TrimSpace(s.gitStatus->Upstream)) : "";
}

// Takes only the remote from the upstream: "topic" tracking "origin/main" is pushed to "topic" on
// origin. Everything is read afresh, because the status may have changed since the route was
// worked out. No upstream is set.
void PushPart::pushOwnName() {
  SessionPart& s = session();
  if (!s.gitRepo || s.gitOpening) return;
  auto split = s.splitUpstream(trackedUpstream());
  const std::string branch = currentBranchOf(s);
  if (!split || branch.empty()) return;
  model::SyncRequest req;
  req.RepoID = s.gitRepo->ID;
  req.Remote = split->Remote;
  req.Branch = branch;
  startPushPreflightTarget(req, {kind::Branch, req.Remote, req.Branch, {}, false, false});
}

// Pushes to the upstream's branch even when its name differs, going straight to the scan without
// asking pushRoute or push.default again. The request carries just the repository ID, since
// executePush takes the destination from the plan's target.
void PushPart::pushTracked() {
  SessionPart& s = session();
  if (!s.gitRepo || s.gitOpening) return;
  auto split = s.splitUpstream(trackedUpstream());
  if (!split) return;
  model::SyncRequest req;
  req.RepoID = s.gitRepo->ID;
  startPushPreflightTarget(std::move(req),
                           {kind::Head, split->Remote, split->Branch, {}, false, false});
}

// Fills in both remote and branch, so pushRoute keeps them and does not substitute the upstream's.
// The divergence check still applies.
void PushPart::pushToRemote(std::string_view raw) {
  const std::string remote(base::TrimSpace(raw));
  if (remote.empty() || !session().gitRepo || session().gitOpening) return;
  const std::string branch = currentBranchOf(session());
  if (branch.empty()) return;
  model::SyncRequest req;
  req.Remote = remote;
  req.Branch = branch;
  runPush(std::move(req));
}

// Only asks for confirmation; syncForcePush does the pushing.
void PushPart::requestForcePush() {
  if (session().RepoRoot().empty()) return;
  session().requestConfirm(push::ConfirmForcePush{});
}

// The force flag takes the request past the Diverged and AskUpstream stops, but a current branch
// whose upstream has another name is still refused.
void PushPart::syncForcePush() {
  model::SyncRequest req;
  req.ForceWithLease = true;
  runPush(std::move(req));
}

// Scans what would be pushed, then either pushes at once or opens the dialog. One scan runs at a
// time, and a call made while one is running returns without touching any flag, so callers that
// set their own busy flag must check first.
void PushPart::startPushPreflightTarget(model::SyncRequest req, model::PushTarget target) {
  auto sync = session().services().Sync();
  if (pushPreflightBusy || !sync) return;
  pushPreflightOpen = false;
  pushPreflightBusy = true;
  auto plan = std::make_shared<model::PushPlan>();
  const std::string repoID = req.RepoID;
  session().background(
      "git.push.preflight", TaskKind::Sync,
      [sync, repoID, target, plan](const base::Context& ctx) -> base::Err {
        auto got = sync->PreparePush(ctx, repoID, target);
        if (!got) return got.error();
        *plan = std::move(*got);
        return {};
      },
      [this, req = std::move(req), plan](const base::Err& err) {
        // Both flags are cleared before the repository check, so a result for a repository no
        // longer shown cannot leave them set.
        pushPreflightBusy = false;
        pushAsBusy = false;
        SessionPart& s = session();
        if (!shownRepoIs(s, req.RepoID)) {
          s.refresh();
          return;
        }
        if (err) {
          if (cancelled(err)) {
            cancelledToast(s);
          } else {
            s.reportError(err);
          }
          s.refresh();
          return;
        }
        // With findings, plan and request are parked for confirmPushPreflight. The phrase is
        // emptied so that text typed for an earlier plan does not count for this one.
        if (!plan->Report.Clean()) {
          pushPreflightPlan = *plan;
          pushPreflightReq = req;
          pushPreflightHasReq = true;
          pushPreflightPhrase.clear();
          pushPreflightOpen = true;
          s.refresh();
          return;
        }
        // A clean plan already carries its approval token, so no dialog is needed.
        executePush(req, plan->Approval.Token, *plan);
      });
}

// Parameters are taken by value because the parked plan and phrase are cleared before the push
// starts. The request serves only as a fallback for the repository ID; the destination comes from
// the plan, so what is pushed is what was scanned.
void PushPart::executePush(model::SyncRequest req, std::string token, model::PushPlan plan) {
  auto sync = session().services().Sync();
  auto tags = session().services().Tags();
  auto recovery = session().services().Recovery();
  pushPreflightOpen = false;
  pushPreflightHasReq = false;
  pushPreflightPhrase.clear();
  pushPreflightPlan = {};
  if (!sync || !tags || !recovery) return;
  const model::PushTarget target = plan.Target;
  const std::string id = plan.RepoID.empty() ? req.RepoID : plan.RepoID;
  model::SyncRequest push;
  push.RepoID = id;
  push.Remote = target.Remote;
  push.Branch = target.Branch;
  push.SetUpstream = target.SetUpstream;
  push.ForceWithLease = target.ForceWithLease;
  push.Approval.Token = token;
  // Filled only after a force push of a branch. For other branch pushes it stays a default
  // snapshot, which is still handed to setUndoTarget.
  auto saved = std::make_shared<model::Snapshot>();
  session().background(
      "git.push", TaskKind::Sync,
      [sync, tags, recovery, id, target, push, token,
       saved](const base::Context& ctx) -> base::Err {
        const model::PushApproval approval{token};
        if (target.Kind == kind::Tag)
          return tags->PushTag(ctx, id, target.Tag, target.Remote, approval);
        if (target.Kind == kind::Head) {
          return sync->PushBranch(ctx, id, target.Remote, target.Branch, approval);
        }
        if (target.Kind == kind::Tags) return tags->PushAllTags(ctx, id, target.Remote, approval);
        // Taken before the push so that its own snapshot falls after this time and one from an
        // earlier force push is not offered for undo.
        const base::Time started = base::Time::Now();
        if (auto err = sync->Push(ctx, push)) return err;
        if (push.ForceWithLease) *saved = forcePushSnapshotSince(*recovery, id, started);
        return {};
      },
      [this, id, target, saved](const base::Err& err) {
        SessionPart& s = session();
        // A result of a repository no longer shown is not this one's: its
        // banner's force push would push the shown branch.
        if (!shownRepoIs(s, id)) {
          s.refresh();
          return;
        }
        if (err) {
          if (cancelled(err)) {
            cancelledToast(s);
            s.refresh();
          } else if (apperr::Is(err, apperr::codes::Validation)) {
            // Refused before Git ran: nothing changed, and a status refresh
            // would take the refusal off the banner.
            s.reportError(err);
            s.refresh();
          } else {
            s.gitOpFailed(err);
            s.refresh();
          }
          return;
        }
        s.clearError();
        pushAsBusy = false;
        if (target.Kind == kind::Tag) {
          s.ShowToast(L::WorkbenchPushTagDone(target.Tag, target.Remote));
        } else if (target.Kind == kind::Head) {
          pushAsOpen = false;
          s.ShowToast(L::WorkbenchPushAsDone(target.Remote + "/" + target.Branch));
        } else if (target.Kind == kind::Tags) {
          s.ShowToast(L::WorkbenchPushAllTagsDone(target.Remote));
        } else {
          // Only a push of the branch itself updates the last-commit and sync state; tags and
          // push-as just show their toast.
          s.lastCommitPushed();
          s.lastSyncAt = base::Time::Now();
          s.ShowToast(L::WorkbenchPushDone());
          // The replaced remote tip can be put back from the undo notice.
          s.setUndoTarget(id, {*saved});
        }
        // The remote-tracking refs moved, and an upstream set is configuration.
        s.repoWritten({.refs = true, .config = target.SetUpstream});
        s.refresh();
      });
}

// Trades the parked plan and the typed phrase for an approval token, then hands that token to
// executePush.
void PushPart::confirmPushPreflight() {
  auto sync = session().services().Sync();
  if (!pushPreflightOpen || !pushPreflightHasReq || pushPreflightBusy || !sync) return;
  // The steps below work on copies, since cancelPushPreflight or resetPush may clear the members
  // while the confirmation runs.
  const model::PushPlan plan = pushPreflightPlan;
  // With 2 blocking findings the report must be overridable and the phrase must match. With 0
  // blocking findings the phrase is not looked at.
  if (plan.Report.Blocking > 0 && (!plan.Report.Overridable() || !pushPreflightPhraseOK())) return;
  const model::SyncRequest req = pushPreflightReq;
  const model::PushConfirm confirm{pushPreflightPhrase, true};
  pushPreflightBusy = true;
  auto approval = std::make_shared<model::PushApproval>();
  session().background(
      "git.push.confirm", TaskKind::Normal,
      [sync, plan, confirm, approval](const base::Context& ctx) -> base::Err {
        auto got = sync->ConfirmPush(ctx, plan, confirm);
        if (!got) return got.error();
        *approval = std::move(*got);
        return {};
      },
      [this, req, plan, approval](const base::Err& err) {
        pushPreflightBusy = false;
        SessionPart& s = session();
        if (!shownRepoIs(s, plan.RepoID)) {
          s.refresh();
          return;
        }
        if (err) {
          // A failed confirmation closes the dialog and drops the request, so trying again starts
          // with a new scan.
          pushPreflightOpen = false;
          pushPreflightHasReq = false;
          pushPreflightPhrase.clear();
          s.reportError(err);
          s.refresh();
          return;
        }
        executePush(req, approval->Token, plan);
        s.refresh();
      });
}

// Also drops the parked plan, which closePushPreflight leaves in place.
void PushPart::cancelPushPreflight() {
  pushPreflightOpen = false;
  pushPreflightHasReq = false;
  pushPreflightPhrase.clear();
  pushPreflightPlan = {};
  session().refresh();
}

// The plan stays, but without pushPreflightHasReq confirmPushPreflight will not act on it.
void PushPart::closePushPreflight() {
  pushPreflightOpen = false;
  pushPreflightHasReq = false;
  pushPreflightPhrase.clear();
  session().refresh();
}

// Also repairs the dialog's state: if the selected remote is gone, the first one is selected, and
// without any remotes the dialog closes.
std::vector<std::string> PushPart::pushAsRemotes() {
  std::vector<std::string> names;
  for (const model::Remote& r : session().gitRemotes) names.push_back(r.Name);
  if (names.empty()) {
    pushAsOpen = false;
    return names;
  }
  if (std::ranges::find(names, pushAsRemote) == names.end()) pushAsRemote = names.front();
  return names;
}

// Preselects the upstream's remote, else the first one; the guard on an empty list is what makes
// front() valid.
void PushPart::openPushAs() {
  SessionPart& s = session();
  if (!s.gitRepo || s.gitOpening || s.gitRemotes.empty()) return;
  const std::string upstream = s.gitStatus ? s.gitStatus->Upstream : "";
  auto split = s.splitUpstream(upstream);
  pushAsRemote = split ? split->Remote : s.gitRemotes.front().Name;
  pushAsBranch = currentBranchOf(s);
  pushAsOpen = true;
  pushAsBusy = false;
  s.refresh();
}

// Does nothing while a push-as scan is pending.
void PushPart::closePushAs() {
  if (pushAsBusy) return;
  pushAsOpen = false;
  session().refresh();
}

// Pushes to the typed remote and branch as a Head target, through the same scan as the other
// pushes. Names made only of spaces count as missing.
void PushPart::runPushAs() {
  SessionPart& s = session();
  if (pushAsBusy || !s.gitRepo || s.gitOpening) return;
  const std::string remote(base::TrimSpace(pushAsRemote));
  const std::string branch(base::TrimSpace(pushAsBranch));
  if (remote.empty() || branch.empty()) {
    s.reportError(
        apperr::New(apperr::codes::Validation, "git.push.branch", "missing remote or branch"));
    s.refresh();
    return;
  }
  // Checked before pushAsBusy is set: startPushPreflightTarget returns early on these same
  // conditions without clearing that flag, which would then stay set.
  if (pushPreflightBusy || !s.services().Sync()) return;
  pushAsOpen = false;
  pushAsBusy = true;
  model::SyncRequest req;
  req.RepoID = s.gitRepo->ID;
  startPushPreflightTarget(std::move(req), {kind::Head, remote, branch, {}, false, false});
}

void PushPart::resetPush() {
  // A scan or confirmation still running ends in its own done step, which
  // drops a result of another repository and clears the busy flags.
  const bool scanBusy = pushPreflightBusy;
  // Assigning through the base resets all of PushState at once, so a field added there is covered
  // too.
  static_cast<PushState&>(*this) = PushState{};
  // Were the flag lost, a second scan could start beside the running one, whose done step would
  // then clear the flags of the new scan.
  pushPreflightBusy = scanBusy;
}

}  // namespace larkspire::views
