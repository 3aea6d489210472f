/*
 * Connects the push feature to the session: banner buttons, palette entries, request handlers,
 * confirmations and dialogs. registerPush stores callbacks in the session's tables; they hold the
 * part and the session by reference, so both must still exist whenever one runs. Most callbacks
 * only forward to a PushPart method. A confirmation takes two steps: something requests its kind,
 * whose texts come from addConfirmRows, and the confirmActions entry of the same kind then starts
 * the push.
 */
#include "locales/catalog_gen.h"
#include "views/push/confirms.h"
#include "views/push/push_part.h"
#include "views/push/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(PushPart& part, SessionPart& s) {
  using C = ConfirmIcon;
  // The message is a callback, so the branch name is read when the text is wanted and not fixed at
  // registration.
  s.confirmRows.add<push::ConfirmPushUpstream>(
      {C::Cloud, false, []() { return L::WorkbenchSetUpstreamTitle(); },
       [&s]() { return L::WorkbenchSetUpstreamMessage(branchLabel(s)); }, nullptr,
       []() { return L::WorkbenchSetUpstreamAction(); }});
  s.confirmRows.add<push::ConfirmForcePush>(
      {C::Warning, true, []() { return L::WorkbenchForcePushTitle(); },
       [&s]() { return L::WorkbenchForcePushMessage(branchLabel(s)); }, nullptr,
       []() { return L::WorkbenchForcePushAction(); }});
  s.confirmRows.add<push::ConfirmPushTracked>(
      {C::Cloud, false, [&part]() { return L::WorkbenchPushTrackedTitle(part.trackedUpstream()); },
       [&part, &s]() {
         return L::WorkbenchPushTrackedMessage(branchLabel(s), part.trackedUpstream());
       },
       nullptr, []() { return L::WorkbenchPush(); }});
}

}  // namespace

void registerPush(PushPart& part) {
  // s is itself a reference, so a lambda capturing it by reference binds to the session object and
  // stays usable after this function returns.
  SessionPart& s = part.session();
  // The banner: a force push after a rejection; the upstream and the name a
  // push should use.
  s.bannerRows.add(20,
                   {kForcePushAction, &locales::WorkbenchForcePush,
                    [&s] { return s.errorBanner().PushRejected || s.errorBanner().DivergedBlock; },
                    [&part] { part.requestForcePush(); }});
  s.bannerRows.add(50, {kSetUpstreamAction, &locales::WorkbenchSetUpstreamAction,
                        [&s] { return s.errorBanner().NoUpstreamBlock; },
                        [&s] {
                          s.clearError();
                          s.requestConfirm(push::ConfirmPushUpstream{});
                        }});
  // This button and the next test the same flag, so the two answers to a refused push are offered
  // together.
  s.bannerRows.add(60, {kPushOwnNameAction, &locales::WorkbenchPushOwnName,
                        [&s] { return s.errorBanner().PushOtherNameBlock; },
                        [&part, &s] {
                          // Cleared before the push: clearing afterwards would wipe out an error
                          // that pushOwnName has just set.
                          s.clearError();
                          part.pushOwnName();
                        }});
  s.bannerRows.add(70, {kPushTrackedAction, &locales::WorkbenchPushTracked,
                        [&s] { return s.errorBanner().PushOtherNameBlock; },
                        [&s] {
                          s.clearError();
                          // This only asks; the push onto the tracked branch starts in the
                          // confirmActions entry for this kind further down.
                          s.requestConfirm(push::ConfirmPushTracked{});
                        }});
  s.paletteSources.add(230, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    auto& as = t.add(paletteGroup::Git, locales::WorkbenchPushAs(), PaletteIcon::Upload,
                     [&part] { part.openPushAs(); });
    // Without remotes the entry is still added, then marked as refused with a reason; with no
    // repository open it is left out altogether.
    if (s.gitRemotes.empty()) PaletteTable::refuse(as, locales::WorkbenchNoRemotes());
  });
  s.paletteSources.add(250, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(
        paletteGroup::Git, locales::WorkbenchPush(), PaletteIcon::Upload,
        [&s] { s.askOnShownRepo(push::Push{}); }, paletteKeys({"⌘", "⇧", "P"}));
    t.add(paletteGroup::Git, locales::WorkbenchForcePush(), PaletteIcon::Upload,
          [&part] { part.requestForcePush(); });
  });
  // the push-as and preflight dialogs
  s.repoEvents.onClosed([&part] { part.resetPush(); });
  // The empty request names no remote, branch, upstream or lease, so the route comes from what the
  // branch tracks.
  s.requests.handle<push::Push>([&part](const push::Push&) { part.runPush({}); });
  s.requests.handle<push::OpenPushAs>([&part](const push::OpenPushAs&) { part.openPushAs(); });
  s.requests.handle<push::PushToRemote>(
      [&part](const push::PushToRemote& r) { part.pushToRemote(r.remote); });
  s.requests.handle<push::PushTags>([&part, &s](const push::PushTags& r) {
    if (!s.gitRepo || r.remote.empty()) return;
    model::SyncRequest req;
    req.RepoID = s.gitRepo->ID;
    req.Remote = r.remote;
    model::PushTarget target;
    // An empty tag name means all tags: remote "origin" with tag "" gives kind Tags, with "v1.0"
    // it gives kind Tag.
    target.Kind = r.tag.empty() ? model::push_target_kind::Tags : model::push_target_kind::Tag;
    target.Remote = r.remote;
    target.Tag = r.tag;
    // Tags do not depend on the current branch, so they skip runPush and its route and join at the
    // common scan.
    part.startPushPreflightTarget(std::move(req), std::move(target));
  });
  addConfirmRows(part, s);
  s.confirmActions.add<push::ConfirmPushUpstream>([&part](const push::ConfirmPushUpstream&) {
    model::SyncRequest req;
    // With this flag a branch without an upstream is routed to the scan; without it the route
    // would be AskUpstream again and the same question would return.
    req.SetUpstream = true;
    part.runPush(std::move(req));
  });
  s.confirmActions.add<push::ConfirmForcePush>(
      [&part](const push::ConfirmForcePush&) { part.syncForcePush(); });
  s.confirmActions.add<push::ConfirmPushTracked>(
      [&part](const push::ConfirmPushTracked&) { part.pushTracked(); });

  // The push dialogs: the preflight's own close keeps its plan.
  s.dialogTable.add(
      kPushAsDialog, 180, [&part]() { return part.pushAsOpen; }, [&part]() { part.closePushAs(); });
  s.dialogTable.add(
      kPushPreflightDialog, 190, [&part]() { return part.pushPreflightOpen; },
      [&part]() { part.closePushPreflight(); });
}

}  // namespace larkspire::views
