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
#include "views/app.h"

namespace larkspire::views {

namespace L = locales;
namespace kind = model::push_target_kind;

namespace {

bool shownRepoIs(const App& app, const std::string& repoID) {
  return app.gitRepo && !repoID.empty() && app.gitRepo->ID == repoID;
}

bool cancelled(const base::Err& err) {
  return base::Is(err, base::Canceled) || apperr::Is(err, apperr::codes::Cancelled);
}

// The current branch's name: the status's, else the repository's.
std::string currentBranchOf(const App& app) {
  std::string name = app.gitStatus ? std::string(base::TrimSpace(app.gitStatus->Branch)) : "";
  if (name.empty() && app.gitRepo) name = std::string(base::TrimSpace(app.gitRepo->Branch));
  return name;
}

void cancelledToast(App& app) {
  app.clearError();
  app.toastMsg = L::WorkbenchSyncCanceled();
}

// Work step of a force push that went through: the snapshot it saved of the
// replaced remote tip, the newest force-push one made since `since`. None
// when the remote already held the commit (no snapshot) or the listing fails.
model::Snapshot forcePushSnapshotSince(service::RecoveryAPI& recovery, const std::string& id,
                                       base::Time since) {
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

bool PushPart::pushPreflightPhraseOK() const {
  return pushPhraseMatches(pushPreflightPhrase);
}

PushRoute PushPart::pushRoute(model::SyncRequest req) const {
  const App& a = app();
  PushRoute out;
  if (!a.gitRepo || a.gitRepo->Root.empty() || a.gitOpening) return out;
  const std::string upstream =
      a.gitStatus ? std::string(base::TrimSpace(a.gitStatus->Upstream)) : "";
  req.Remote = std::string(base::TrimSpace(req.Remote));
  req.Branch = std::string(base::TrimSpace(req.Branch));
  const bool somewhere = !upstream.empty() || !req.Remote.empty() || req.SetUpstream;
  if (somewhere) {
    const bool diverged = a.gitStatus && a.gitStatus->Ahead > 0 && a.gitStatus->Behind > 0;
    if (!req.ForceWithLease && diverged) {
      out.step = PushStep::Diverged;
      return out;
    }
  } else if (!req.ForceWithLease) {
    out.step = PushStep::AskUpstream;
    return out;
  }
  req.RepoID = a.gitRepo->ID;
  out.step = PushStep::Scan;
  out.target = {kind::Branch, req.Remote, req.Branch, {}, req.SetUpstream, req.ForceWithLease};
  // Without a remote named, the branch goes where it tracks: the scan alone
  // would take "origin" and the local name.
  if (req.Remote.empty() && !upstream.empty()) {
    if (auto split = a.splitUpstream(upstream)) {
      const std::string current = currentBranchOf(a);
      const std::string local = req.Branch.empty() ? current : req.Branch;
      if (split->Branch == local || local != current) {
        req.Remote = split->Remote;
        req.Branch = local;
        out.target.Remote = req.Remote;
        out.target.Branch = req.Branch;
      } else if (req.ForceWithLease || req.SetUpstream) {
        out.step = PushStep::Refused;
        return out;
      } else {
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

void PushPart::runPush(model::SyncRequest req) {
  App& a = app();
  PushRoute route = pushRoute(std::move(req));
  switch (route.step) {
    case PushStep::None:
      return;
    case PushStep::Diverged:
      a.clearError();
      a.errorMsg = L::WorkbenchDiverged();
      a.divergedBlock = true;
      a.refresh();
      return;
    case PushStep::AskUpstream:
      a.requestConfirm("push-upstream");
      return;
    case PushStep::Refused:
      a.reportError(apperr::New(apperr::codes::Validation, "git.push",
                                "the upstream has another name than the branch"));
      a.refresh();
      return;
    case PushStep::OtherName:
      pushOtherName(std::move(route.req), std::move(route.target));
      return;
    case PushStep::Scan:
      startPushPreflightTarget(std::move(route.req), std::move(route.target));
      return;
  }
}

void PushPart::pushOtherName(model::SyncRequest req, model::PushTarget tracked) {
  auto config = app().services.Config();
  if (!config || pushPreflightBusy) return;
  auto mode = std::make_shared<std::string>();
  const std::string repoID = req.RepoID;
  app().background(
      "git.config.read", TaskKind::Sync,
      [config, repoID, mode](const base::Context& ctx) -> base::Err {
        auto entries = config->ConfigEntries(ctx, repoID);
        if (!entries) return entries.error();
        // The last entry wins, as in Git.
        for (const model::GitConfigEntry& e : *entries) {
          if (base::ToLower(e.Key) == "push.default")
            *mode = base::ToLower(base::TrimSpace(e.Value));
        }
        return {};
      },
      [this, req = std::move(req), tracked = std::move(tracked), mode](const base::Err& err) {
        App& a = app();
        if (!shownRepoIs(a, req.RepoID)) return;
        if (err && cancelled(err)) {
          cancelledToast(a);
          a.refresh();
          return;
        }
        // A configuration that cannot be read refuses, as the default does.
        const std::string how = err ? "" : *mode;
        if (how == "upstream" || how == "tracking") {
          startPushPreflightTarget(req, tracked);
        } else if (how == "current") {
          pushOwnName();
        } else {
          a.clearError();
          const std::string branch = currentBranchOf(a);
          a.errorMsg =
              L::WorkbenchPushOtherName(branch, trackedUpstream(), tracked.Remote + "/" + branch);
          a.pushOtherNameBlock = true;
          a.refresh();
        }
      });
}

std::string PushPart::trackedUpstream() const {
  const App& a = app();
  return a.gitStatus ? std::string(base::TrimSpace(a.gitStatus->Upstream)) : "";
}

void PushPart::pushOwnName() {
  App& a = app();
  if (!a.gitRepo || a.gitOpening) return;
  auto split = a.splitUpstream(trackedUpstream());
  const std::string branch = currentBranchOf(a);
  if (!split || branch.empty()) return;
  model::SyncRequest req;
  req.RepoID = a.gitRepo->ID;
  req.Remote = split->Remote;
  req.Branch = branch;
  startPushPreflightTarget(req, {kind::Branch, req.Remote, req.Branch, {}, false, false});
}

void PushPart::pushTracked() {
  App& a = app();
  if (!a.gitRepo || a.gitOpening) return;
  auto split = a.splitUpstream(trackedUpstream());
  if (!split) return;
  model::SyncRequest req;
  req.RepoID = a.gitRepo->ID;
  startPushPreflightTarget(std::move(req),
                           {kind::Head, split->Remote, split->Branch, {}, false, false});
}

void PushPart::pushToRemote(std::string_view raw) {
  const std::string remote(base::TrimSpace(raw));
  if (remote.empty() || !app().gitRepo || app().gitOpening) return;
  const std::string branch = currentBranchOf(app());
  if (branch.empty()) return;
  model::SyncRequest req;
  req.Remote = remote;
  req.Branch = branch;
  runPush(std::move(req));
}

void PushPart::requestForcePush() {
  if (app().RepoRoot().empty()) return;
  app().requestConfirm("force-push");
}

void PushPart::syncForcePush() {
  model::SyncRequest req;
  req.ForceWithLease = true;
  runPush(std::move(req));
}

void PushPart::startPushPreflightTarget(model::SyncRequest req, model::PushTarget target) {
  auto sync = app().services.Sync();
  if (pushPreflightBusy || !sync) return;
  pushPreflightOpen = false;
  pushPreflightBusy = true;
  auto plan = std::make_shared<model::PushPlan>();
  const std::string repoID = req.RepoID;
  app().background(
      "git.push.preflight", TaskKind::Sync,
      [sync, repoID, target, plan](const base::Context& ctx) -> base::Err {
        auto got = sync->PreparePush(ctx, repoID, target);
        if (!got) return got.error();
        *plan = std::move(*got);
        return {};
      },
      [this, req = std::move(req), plan](const base::Err& err) {
        pushPreflightBusy = false;
        pushAsBusy = false;
        App& a = app();
        if (!shownRepoIs(a, req.RepoID)) {
          a.refresh();
          return;
        }
        if (err) {
          if (cancelled(err)) {
            cancelledToast(a);
          } else {
            a.reportError(err);
          }
          a.refresh();
          return;
        }
        if (!plan->Report.Clean()) {
          pushPreflightPlan = *plan;
          pushPreflightReq = req;
          pushPreflightHasReq = true;
          pushPreflightPhrase.clear();
          pushPreflightOpen = true;
          a.refresh();
          return;
        }
        executePush(req, plan->Approval.Token, *plan);
      });
}

void PushPart::executePush(model::SyncRequest req, std::string token, model::PushPlan plan) {
  auto sync = app().services.Sync();
  auto tags = app().services.Tags();
  auto recovery = app().services.Recovery();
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
  auto saved = std::make_shared<model::Snapshot>();
  app().background(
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
        const base::Time started = base::Time::Now();
        if (auto err = sync->Push(ctx, push)) return err;
        if (push.ForceWithLease) *saved = forcePushSnapshotSince(*recovery, id, started);
        return {};
      },
      [this, id, target, saved](const base::Err& err) {
        App& a = app();
        // A result of a repository no longer shown is not this one's: its
        // banner's force push would push the shown branch.
        if (!shownRepoIs(a, id)) {
          a.refresh();
          return;
        }
        if (err) {
          if (cancelled(err)) {
            cancelledToast(a);
            a.refresh();
          } else if (apperr::Is(err, apperr::codes::Validation)) {
            // Refused before Git ran: nothing changed, and a status refresh
            // would take the refusal off the banner.
            a.reportError(err);
            a.refresh();
          } else {
            a.gitOpFailed(err);
            a.refresh();
          }
          return;
        }
        a.clearError();
        pushAsBusy = false;
        if (target.Kind == kind::Tag) {
          a.toastMsg = L::WorkbenchPushTagDone(target.Tag, target.Remote);
        } else if (target.Kind == kind::Head) {
          pushAsOpen = false;
          a.toastMsg = L::WorkbenchPushAsDone(target.Remote + "/" + target.Branch);
        } else if (target.Kind == kind::Tags) {
          a.toastMsg = L::WorkbenchPushAllTagsDone(target.Remote);
        } else {
          a.commands.run(Command::CommitPushed);
          a.toastMsg = L::WorkbenchPushDone();
          // The replaced remote tip can be put back from the undo notice.
          a.setUndoTarget(id, {*saved});
        }
        // The remote-tracking refs moved, and an upstream set is configuration.
        a.repoWritten({.refs = true, .config = target.SetUpstream});
        a.refresh();
      });
}

void PushPart::confirmPushPreflight() {
  auto sync = app().services.Sync();
  if (!pushPreflightOpen || !pushPreflightHasReq || pushPreflightBusy || !sync) return;
  const model::PushPlan plan = pushPreflightPlan;
  if (plan.Report.Blocking > 0 && (!plan.Report.Overridable() || !pushPreflightPhraseOK())) return;
  const model::SyncRequest req = pushPreflightReq;
  const model::PushConfirm confirm{pushPreflightPhrase, true};
  pushPreflightBusy = true;
  auto approval = std::make_shared<model::PushApproval>();
  app().background(
      "git.push.confirm", TaskKind::Normal,
      [sync, plan, confirm, approval](const base::Context& ctx) -> base::Err {
        auto got = sync->ConfirmPush(ctx, plan, confirm);
        if (!got) return got.error();
        *approval = std::move(*got);
        return {};
      },
      [this, req, plan, approval](const base::Err& err) {
        pushPreflightBusy = false;
        App& a = app();
        if (!shownRepoIs(a, plan.RepoID)) {
          a.refresh();
          return;
        }
        if (err) {
          pushPreflightOpen = false;
          pushPreflightHasReq = false;
          pushPreflightPhrase.clear();
          a.reportError(err);
          a.refresh();
          return;
        }
        executePush(req, approval->Token, plan);
        a.refresh();
      });
}

void PushPart::cancelPushPreflight() {
  pushPreflightOpen = false;
  pushPreflightHasReq = false;
  pushPreflightPhrase.clear();
  pushPreflightPlan = {};
  app().refresh();
}

void PushPart::closePushPreflight() {
  pushPreflightOpen = false;
  pushPreflightHasReq = false;
  pushPreflightPhrase.clear();
  app().refresh();
}

std::vector<std::string> PushPart::pushAsRemotes() {
  std::vector<std::string> names;
  for (const model::Remote& r : app().gitRemotes) names.push_back(r.Name);
  if (names.empty()) {
    pushAsOpen = false;
    return names;
  }
  if (std::ranges::find(names, pushAsRemote) == names.end()) pushAsRemote = names.front();
  return names;
}

void PushPart::openPushAs() {
  App& a = app();
  if (!a.gitRepo || a.gitOpening || a.gitRemotes.empty()) return;
  const std::string upstream = a.gitStatus ? a.gitStatus->Upstream : "";
  auto split = a.splitUpstream(upstream);
  pushAsRemote = split ? split->Remote : a.gitRemotes.front().Name;
  pushAsBranch = currentBranchOf(a);
  pushAsOpen = true;
  pushAsBusy = false;
  a.refresh();
}

void PushPart::closePushAs() {
  if (pushAsBusy) return;
  pushAsOpen = false;
  app().refresh();
}

void PushPart::runPushAs() {
  App& a = app();
  if (pushAsBusy || !a.gitRepo || a.gitOpening) return;
  const std::string remote(base::TrimSpace(pushAsRemote));
  const std::string branch(base::TrimSpace(pushAsBranch));
  if (remote.empty() || branch.empty()) {
    a.reportError(
        apperr::New(apperr::codes::Validation, "git.push.branch", "missing remote or branch"));
    a.refresh();
    return;
  }
  if (pushPreflightBusy || !a.services.Sync()) return;
  pushAsOpen = false;
  pushAsBusy = true;
  model::SyncRequest req;
  req.RepoID = a.gitRepo->ID;
  startPushPreflightTarget(std::move(req), {kind::Head, remote, branch, {}, false, false});
}

void PushPart::resetPush() {
  // A scan or confirmation still running ends in its own done step, which
  // drops a result of another repository and clears the busy flags.
  const bool scanBusy = pushPreflightBusy;
  static_cast<PushState&>(*this) = PushState{};
  pushPreflightBusy = scanBusy;
}

}  // namespace larkspire::views
