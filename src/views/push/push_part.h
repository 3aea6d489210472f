#pragma once

// Pushing: the ordinary push of the current branch, a push to a chosen
// remote, with set-upstream or with lease, the push of HEAD to a named
// remote branch (the push-as dialog) and the tag pushes of the tags screen.
// Every push first scans what it would publish; a clean scan pushes at once,
// findings open the preflight dialog, whose confirmation asks the service
// for an approval and then pushes.

#include <cstdint>
#include <string>
#include <vector>

#include "model/push_safety.h"
#include "model/sync.h"
#include "views/framework/banner_rows.h"
#include "views/framework/dialogs.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kPushAsDialog{"PushAs"};
inline constexpr DialogID kPushPreflightDialog{"PushPreflight"};

// This feature's error-banner buttons (views/framework/banner_rows.h).
inline constexpr BannerAction kForcePushAction{"ForcePush"};
inline constexpr BannerAction kSetUpstreamAction{"SetUpstream"};
inline constexpr BannerAction kPushOwnNameAction{
    "PushOwnName"};  // a branch tracking another name: push it under its own
inline constexpr BannerAction kPushTrackedAction{
    "PushTracked"};  // ... or onto the tracked branch, after a confirmation

// ---- the preflight dialog's rows (push_rows.cpp) ------------------------------

// How many findings and tag rows the dialog lists before "+n more".
inline constexpr size_t kPushIssuesShown = 12;
inline constexpr size_t kPushTagsShown = 8;
inline constexpr size_t kPushTagIssuesShown = 2;

// "remote/branch" (a tag push: "remote/tag"; all tags: the remote), each part
// trimmed; a missing part leaves no slash.
std::string pushPreflightTargetLabel(const model::PushTarget& target);
// A stable copy: blocking findings first, then by path in byte order, then
// by line.
std::vector<model::PushPreflightIssue> pushPreflightSorted(
    const std::vector<model::PushPreflightIssue>& issues);
// What a finding is, in the catalogue's words; an unknown code shows itself.
std::string pushPreflightIssueLabel(const model::PushPreflightIssue& issue);
// "path:line", "path" for line 0, empty without a path.
std::string pushPreflightIssueWhere(const model::PushPreflightIssue& issue);
// A tag row's state: already on the remote, blocking, warned or clean.
std::string pushPreflightTagState(const model::PushPreflightTag& tag);
// Whether text, trimmed, is "push" in any letter case.
bool pushPhraseMatches(std::string_view text);

// Colour of a state or a finding's dot.
enum class PushTone { Normal, Warning, Danger };

struct PushIssueView {
  PushTone tone = PushTone::Warning;
  std::string label;
  std::string where;  // empty: no place line
  bool operator==(const PushIssueView&) const = default;
};

struct PushTagView {
  std::string name;
  std::string state;
  PushTone tone = PushTone::Normal;
  std::vector<PushIssueView> issues;  // the first sorted findings of an unpublished tag
  std::string more;                   // "+n more findings on this tag", or empty
};

// Everything the preflight dialog shows, worked out from the part and the session.
struct PushPreflightView {
  std::string target;   // "Pushing {ref}"; empty: no target line
  std::string summary;  // counts of commits and files, or of tags
  bool unknownBase = false;
  std::string counts;  // "n blocking issues" or "n warnings"; empty when clean
  PushTone countsTone = PushTone::Normal;
  bool tags = false;  // the tag list instead of the findings
  std::vector<PushIssueView> issues;
  std::vector<PushTagView> tagRows;
  std::string more;  // "+n more findings" below the findings or the tag rows
  bool truncated = false;
  std::string skipped;  // the skipped-tags note, or empty
  bool forceNote = false;
  bool overridable = true;
  bool phraseShown = false;     // blocking and overridable: the phrase field
  bool privateKeyNote = false;  // not overridable: the note instead of a field
  bool confirmShown = false;    // "Push anyway" exists
  bool confirmEnabled = false;
  bool busy = false;
};

// What a push of the current branch does next (PushPart::pushRoute).
enum class PushStep {
  None,         // no repository shown, or one opening
  Diverged,     // ahead and behind: the diverged banner instead
  AskUpstream,  // nowhere to push: the "push-upstream" confirmation
  Refused,      // a lease or a new upstream to a remote branch of another name
  OtherName,    // tracks a branch of another name: Git's push.default decides
  Scan,         // scan target, then push req
};

struct PushRoute {
  PushStep step = PushStep::None;
  model::SyncRequest req;
  model::PushTarget target;
};

struct PushState {
  // the push-as dialog
  bool pushAsOpen = false;
  bool pushAsBusy = false;
  std::string pushAsRemote;
  std::string pushAsBranch;

  // the preflight dialog
  bool pushPreflightOpen = false;
  bool pushPreflightBusy = false;
  model::PushPlan pushPreflightPlan;
  bool pushPreflightHasReq = false;
  model::SyncRequest pushPreflightReq;
  std::string pushPreflightPhrase;
};

struct PushPart : PushState, SessionLink {
  // ---- the push road (app_push.cpp) -------------------------------------------
  // Where a push of the current branch goes: where the request says, else
  // where the branch tracks. A tracked branch of another name (step
  // OtherName) carries the push of HEAD onto it as its target.
  PushRoute pushRoute(model::SyncRequest req) const;
  // Pushes the current branch along its route.
  void runPush(model::SyncRequest req);
  void pushToRemote(std::string_view remote);
  void requestForcePush();
  void syncForcePush();
  // A branch tracking a branch of another name: as Git's push.default says,
  // "upstream" (or "tracking") pushes onto it, "current" under the branch's
  // own name, anything else (the default "simple") refuses and offers both.
  void pushOtherName(model::SyncRequest req, model::PushTarget tracked);
  // The refusal's two choices: under the branch's own name to the tracked
  // remote, or onto the tracked branch (after the "push-tracked" confirmation).
  void pushOwnName();
  void pushTracked();
  // The status's upstream ("origin/main"), trimmed.
  std::string trackedUpstream() const;
  // The common start of every push: scan, then push or show the findings.
  void startPushPreflightTarget(model::SyncRequest req, model::PushTarget target);
  void executePush(model::SyncRequest req, std::string token, model::PushPlan plan);
  void confirmPushPreflight();
  bool pushPreflightPhraseOK() const;
  void cancelPushPreflight();
  // The dialog frame's own close: the plan stays, request and phrase go.
  void closePushPreflight();

  // ---- the push-as dialog (app_push.cpp) --------------------------------------
  void openPushAs();
  void closePushAs();
  void runPushAs();
  // The remote names the dialog offers; pushAsRemote falls back to the first.
  std::vector<std::string> pushAsRemotes();

  // ---- the preflight dialog's content (push_rows.cpp) ----------------------------
  PushPreflightView pushPreflightView() const;

  // A repository reset: every push dialog closed and emptied.
  void resetPush();
};

// Registers the push commands and confirmation kinds.
void registerPush(PushPart& part);

}  // namespace larkspire::views
