// The pull request list and the create dialog. Every forge request runs in
// the background through the window's forge service; a read's result is
// applied only while its repository is still shown and no newer read of the
// same thing started.

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "model/history.h"
#include "service/api/credential_store_failure.h"
#include "views/pullrequests/confirms.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// For completions that get no repository key of their own, as in loadForgeDefaultTitle: the user
// may have switched or closed the repository while the work ran.
bool stillShown(const SessionPart& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

// The shown repository's id when the forge can be asked about it.
std::string forgeRepoID(const SessionPart& app) {
  // An empty id means "do not ask"; reloadPullRequests and loadMorePullRequests both stop on it.
  // While gitOpening is set the shown repository is about to change, so nothing is started for it.
  if (!app.services().Forge || !app.gitRepo || app.gitRepo->Root.empty() || app.gitOpening) {
    return {};
  }
  return app.gitRepo->ID;
}

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

}  // namespace

// ---- texts ------------------------------------------------------------------

std::string forgeProviderName(std::string_view provider) {
  // An unknown provider gives an empty name, which forgeHeaderText then drops together with its
  // separator.
  if (provider == "github") return "GitHub";
  if (provider == "gitlab") return "GitLab";
  if (provider == "gitea") return "Gitea";
  if (provider == "bitbucket") return "Bitbucket";
  return {};
}

// The counts appear only in the failing and passing texts. A state outside the four known ones
// reads as unknown, so it is never mistaken for "none".
std::string checksSummary(std::string_view state, int64_t passed, int64_t total) {
  const std::string p = std::to_string(passed), t = std::to_string(total);
  if (state == "none") return L::WorkbenchPullRequestsChecksNone();
  if (state == "failing") return L::WorkbenchPullRequestsChecksFailing(p, t);
  if (state == "passing") return L::WorkbenchPullRequestsChecksPassing(p, t);
  if (state == "pending") return L::WorkbenchPullRequestsChecksPending();
  return L::WorkbenchPullRequestsChecksUnknown();
}

std::string checksSummary(const model::PullRequest& pr) {
  return checksSummary(pr.ChecksState, pr.ChecksPassed, pr.ChecksTotal);
}

std::string pullRequestStateLabel(std::string_view state) {
  if (state == "open") return L::WorkbenchPullRequestsStateOpen();
  if (state == "closed") return L::WorkbenchPullRequestsStateClosed();
  if (state == "merged") return L::WorkbenchPullRequestsStateMerged();
  return {};
}

// "none" and unrecognised states share the muted tone, though checksSummary words them
// differently.
ForgeTone checksStateTone(std::string_view state) {
  if (state == "failing") return ForgeTone::Danger;
  if (state == "passing") return ForgeTone::Success;
  if (state == "pending") return ForgeTone::Warning;
  return ForgeTone::Muted;
}

ForgeTone checkRunTone(const model::PullRequestCheck& run) {
  // Forges spell conclusions differently, so both spellings of cancelled and of timed out are
  // listed, in lower case to match the lowered input. A conclusion in neither set, the empty one
  // included, stays muted.
  static const std::set<std::string, std::less<>> danger = {
      "error", "failed", "failure", "canceled", "cancelled", "timed-out", "timed_out"};
  static const std::set<std::string, std::less<>> success = {"passed", "success", "skipped",
                                                             "neutral"};
  const std::string c = base::ToLower(run.Conclusion);
  if (danger.contains(c)) return ForgeTone::Danger;
  if (success.contains(c)) return ForgeTone::Success;
  return ForgeTone::Muted;
}

std::string forgeHeaderText(const model::ForgePullRequests& info) {
  // Either half may be blank: owner "" and repo "app" give "/app", cut to "app"; owner "acme"
  // alone gives "acme/", cut to "acme"; with both blank only "/" is left and the path ends up
  // empty.
  std::string path = trimmed(info.Owner) + "/" + trimmed(info.Repo);
  const size_t first = path.find_first_not_of('/');
  path = first == std::string::npos ? std::string() : path.substr(first);
  while (!path.empty() && path.back() == '/') path.pop_back();
  std::string text = forgeProviderName(info.Provider) + " · " + path;
  // Leading and trailing blanks and middle dots go, so a missing part
  // leaves no dangling separator.
  const std::string dot = "·";
  // Removing a dot can expose a blank and the reverse, so passes repeat until one changes nothing.
  // With no provider name, " · app" loses its blank and dot in the first pass, the next blank in
  // the second, and the third confirms "app". The dot takes several bytes in UTF-8, hence erasing
  // by dot.size().
  for (bool changed = true; changed;) {
    changed = false;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
      text.erase(0, 1);
      changed = true;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
      text.pop_back();
      changed = true;
    }
    if (text.starts_with(dot)) {
      text.erase(0, dot.size());
      changed = true;
    }
    if (text.ends_with(dot)) {
      text.erase(text.size() - dot.size());
      changed = true;
    }
  }
  return text;
}

// ---- the list ---------------------------------------------------------------

void PullRequestsPart::openPullRequests() {
  SessionPart& s = session();
  if (!s.services().Forge) {
    s.reportError(apperr::New(apperr::codes::Forge, "forge.open", "forge service is unavailable"));
    s.refresh();
    return;
  }
  if (!s.gitRepo || s.gitRepo->Root.empty() || s.gitOpening) return;
  // All state of the previous listing is reset before the reload, so rows, errors or checks of
  // another repository are not shown while the new listing is on its way.
  forgeOpen = true;
  forgeLoadErr.clear();
  forgeErrCode.clear();
  forgeInfo = {};
  forgeSelected = 0;
  forgeChecks = {};
  forgeChecksFor = 0;
  forgeMoreLoad.cancel();  // a next page of the list shown before
  forgeMoreBusy = false;
  // The detail dialog starts over too: closed, its pull request forgotten,
  // its merge no longer busy, and its loads still out dropped.
  closePullRequestDetail();
  forgeDetailFor = 0;
  forgeMergeErr.clear();
  forgeMerge.outdate();
  reloadPullRequests();
  s.refresh();
}

void PullRequestsPart::closePullRequests() {
  // The listing itself stays in forgeInfo; the next openPullRequests clears it.
  forgeOpen = false;
  forgeChecksFor = 0;
  closePullRequestDetail();
  session().refresh();
}

void PullRequestsPart::reloadPullRequests() {
  SessionPart& s = session();
  const std::string repoID = forgeRepoID(s);
  // One listing runs at a time: a call made while forgeBusy is set is dropped, not queued.
  if (repoID.empty() || forgeBusy) return;
  forgeBusy = true;
  forgeMoreLoad.cancel();  // a next page of the old listing; this load clears its flag
  auto forge = s.services().Forge;
  // The work function captures the service and the id by value and leaves the part alone, as it
  // runs in the background. Members change only in the two callbacks after it: the first applies a
  // result, the second handles one that is dropped.
  forgeListLoad.start(
      s, "forge.pull_requests", TaskKind::Normal, repoID,
      [forge, repoID](const base::Context& ctx) { return forge->ListPullRequests(ctx, repoID); },
      [this](base::Result<model::ForgePullRequests> got) {
        SessionPart& s = session();
        forgeBusy = false;
        forgeMoreBusy = false;
        if (!got) {
          // A failed refresh leaves the rows already in forgeInfo. The code is kept beside the
          // text because forgeErrAction and forgeErrActionFunc choose the remedy by it.
          forgeLoadErr = errorText(got.error());
          forgeErrCode = apperr::CodeOf(got.error());
          // A token the store could not give names its host in the header,
          // which otherwise stays empty before a first listing.
          const auto store = base::As<service::CredentialStoreFailure>(got.error());
          if (store && forgeInfo.Host.empty()) forgeInfo.Host = store->Host;
        } else {
          forgeLoadErr.clear();
          forgeErrCode.clear();
          forgeInfo = std::move(*got);
          forgeSelected = 0;
          forgeChecks = {};
          forgeChecksFor = 0;
          // Matches forgeSelected = 0, so the first row opens with its checks. An empty listing
          // asks for none and leaves forgeChecksFor at 0.
          if (!forgeInfo.Items.empty()) loadForgeChecks(forgeInfo.Items.front().Number);
        }
        s.refresh();
      },
      // Dropped for another repository: Refresh and Load more work again.
      [this](base::Result<model::ForgePullRequests>) {
        forgeBusy = false;
        forgeMoreBusy = false;
      });
}

void PullRequestsPart::loadMorePullRequests() {
  SessionPart& s = session();
  const std::string repoID = forgeRepoID(s);
  // No page is fetched while a first-page listing runs, since that one replaces Items and the page
  // would be appended to the wrong list.
  if (repoID.empty() || forgeMoreBusy || forgeBusy || !forgeInfo.HasMore || forgeInfo.Capped) {
    return;
  }
  forgeMoreBusy = true;
  auto forge = s.services().Forge;
  // forgeInfo.Page advances only when a page arrives, so after a failure the next call asks for
  // the same page again.
  const int64_t page = forgeInfo.Page + 1;
  forgeMoreLoad.start(
      s, "forge.pull_requests.more", TaskKind::Normal, repoID,
      [forge, repoID, page](const base::Context& ctx) {
        return forge->ListPullRequestsPage(ctx, repoID, page);
      },
      [this](base::Result<model::ForgePullRequests> got) {
        SessionPart& s = session();
        forgeMoreBusy = false;
        if (!got) {
          s.reportError(got.error());
        } else {
          // Pages shift when pull requests are opened between two reads. If page one held 12, 11,
          // 10 and 13 is then opened, page two may start with 10 again; insert reports it as known
          // and the row is skipped.
          std::set<int64_t> listed;
          for (const model::PullRequest& pr : forgeInfo.Items) listed.insert(pr.Number);
          for (model::PullRequest& pr : got->Items) {
            if (listed.insert(pr.Number).second) forgeInfo.Items.push_back(std::move(pr));
          }
          forgeInfo.Page = got->Page;
          forgeInfo.HasMore = got->HasMore;
          forgeInfo.Capped = got->Capped;
          // A page that names no cap keeps the one known from before.
          if (got->Cap > 0) forgeInfo.Cap = got->Cap;
        }
        s.refresh();
      },
      // A page-1 listing running owns the flag; otherwise it is this page's
      // to clear, also when its result is dropped.
      [this](base::Result<model::ForgePullRequests>) {
        if (!forgeListLoad.running()) forgeMoreBusy = forgeMoreLoad.running();
      });
}

void PullRequestsPart::loadForgeChecks(int64_t number) {
  SessionPart& s = session();
  // Numbers start at 1; 0 is the value forgeChecksFor holds when no checks are wanted.
  if (!s.services().Forge || number <= 0 || !s.gitRepo) return;
  const std::string repoID = s.gitRepo->ID;
  // Set before the load starts, so the checks of the pull request shown before do not appear under
  // the new number. There is no refresh here: the callers refresh afterwards.
  forgeChecksBusy = true;
  forgeChecksFor = number;
  forgeChecks = {};
  auto forge = s.services().Forge;
  forgeChecksLoad.start(
      s, "forge.checks", TaskKind::Normal, repoID,
      [forge, repoID, number](const base::Context& ctx) {
        return forge->PullRequestChecks(ctx, repoID, number);
      },
      [this](base::Result<model::PullRequestChecks> got) {
        SessionPart& s = session();
        forgeChecksBusy = false;
        if (!got) {
          s.reportError(got.error());
        } else {
          forgeChecks = std::move(*got);
        }
        s.refresh();
      },
      // Dropped: no spinner is left unless a newer load runs.
      [this](base::Result<model::PullRequestChecks>) {
        forgeChecksBusy = forgeChecksLoad.running();
      });
}

ForgeErrFix forgeErrFix(std::string_view c) {
  // A missing, refused or insufficient token would fail the same way again, so the remedy is in
  // the settings.
  if (c == apperr::codes::ForgeAuth || c == apperr::codes::ForgeToken ||
      c == apperr::codes::ForgeNoToken || c == apperr::codes::ForgeForbidden) {
    return ForgeErrFix::GitSettings;
  }
  if (c == apperr::codes::ForgeBranch || c == apperr::codes::ForgeNoRemote ||
      c == apperr::codes::ForgeUnsupported) {
    return ForgeErrFix::None;
  }
  // The default, also for an empty code and for codes not named above.
  return ForgeErrFix::Retry;
}

// Switches on the same forgeErrFix as forgeErrActionFunc, so the label and what it does stay in
// step; a new case has to be added to both.
std::string PullRequestsPart::forgeErrAction() const {
  switch (forgeErrFix(forgeErrCode)) {
    case ForgeErrFix::GitSettings:
      return L::SettingsGit();
    case ForgeErrFix::None:
      return {};
    case ForgeErrFix::Retry:
      break;
  }
  return L::WorkbenchRefresh();
}

std::function<void()> PullRequestsPart::forgeErrActionFunc() {
  switch (forgeErrFix(forgeErrCode)) {
    case ForgeErrFix::GitSettings:
      return [this] { session().openGitSettings(); };
    case ForgeErrFix::None:
      // An empty std::function throws when called, so test it first; the label is empty in the
      // same case.
      return {};
    case ForgeErrFix::Retry:
      break;
  }
  return [this] { reloadPullRequests(); };
}

void PullRequestsPart::showPullRequestChecks(int index) {
  // A reload can shorten Items, so an index taken earlier may no longer exist; it is ignored.
  if (index < 0 || index >= std::ssize(forgeInfo.Items)) return;
  forgeSelected = index;
  loadForgeChecks(forgeInfo.Items[static_cast<size_t>(index)].Number);
  session().refresh();
}

void PullRequestsPart::openForgeURL(const std::string& url) {
  SessionPart& s = session();
  if (base::TrimSpace(url).empty() || !s.host()) return;
  s.reportError(s.host()->OpenURL(trimmed(url)));
  s.refresh();
}

// ---- creating ---------------------------------------------------------------

std::string PullRequestsPart::forgeBranch() const {
  const SessionPart& s = session();
  // The status is preferred; the repository's own branch serves while no status is loaded or its
  // branch is blank.
  std::string b = s.gitStatus ? trimmed(s.gitStatus->Branch) : std::string();
  if (b.empty() && s.gitRepo) b = trimmed(s.gitRepo->Branch);
  return b;
}

bool PullRequestsPart::canCreatePullRequest() const {
  const SessionPart& s = session();
  // openPullRequests empties forgeInfo, so the provider is blank, and creating is refused, until a
  // listing has arrived.
  if (!s.services().Forge || forgeInfo.Provider.empty()) return false;
  if (s.gitStatus && (s.gitStatus->Detached || s.gitStatus->Unborn)) return false;
  return !forgeBranch().empty();
}

void PullRequestsPart::openCreatePullRequest() {
  SessionPart& s = session();
  if (!canCreatePullRequest()) return;
  forgeCreateSource = forgeBranch();
  forgeCreateTarget = trimmed(forgeInfo.DefaultBranch);
  // The fallback when the forge reported no default branch; requestCreatePullRequest still refuses
  // it if the source is "main" too.
  if (forgeCreateTarget.empty()) forgeCreateTarget = "main";
  forgeCreateTitle.clear();
  forgeCreateBody.clear();
  forgeCreateDraft = false;
  forgeCreateErr.clear();
  forgeCreateOpen = true;
  s.refresh();
  // Comes after forgeCreateOpen is set and the title is cleared, because the completion checks
  // both before filling in a title.
  loadForgeDefaultTitle();
}

void PullRequestsPart::closeCreatePullRequest() {
  // The dialog stays while a request is out, so that a failure can be shown in it with the fields
  // intact.
  if (forgeCreateBusy) return;
  forgeCreateOpen = false;
  forgeCreateErr.clear();
  session().refresh();
}

void PullRequestsPart::loadForgeDefaultTitle() {
  SessionPart& s = session();
  if (!s.services().History() || !s.gitRepo || s.gitRepo->ID.empty()) return;
  const std::string repoID = s.gitRepo->ID;
  auto history = s.services().History();
  // background hands its completion only an error, so the page travels through this object, which
  // both closures own.
  auto out = std::make_shared<model::HistoryPage>();
  s.background(
      "forge.default_title", TaskKind::Normal,
      [history, repoID, out](const base::Context& ctx) -> base::Err {
        model::HistoryRequest req;
        req.RepoID = repoID;
        req.Limit = 1;
        auto got = history->History(ctx, req);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, repoID, out](const base::Err& err) {
        SessionPart& s = session();
        if (err || !stillShown(s, repoID) || !forgeCreateOpen || out->Commits.empty()) return;
        // A title typed while the commit was being read is not overwritten.
        if (!base::TrimSpace(forgeCreateTitle).empty()) return;
        forgeCreateTitle = out->Commits.front().Subject;
        s.refresh();
      });
}

void PullRequestsPart::requestCreatePullRequest() {
  SessionPart& s = session();
  const std::string title = trimmed(forgeCreateTitle);
  const std::string source = trimmed(forgeCreateSource);
  const std::string target = trimmed(forgeCreateTarget);
  // Only the first problem found is shown. The branches are compared after trimming, so " main"
  // and "main" count as the same.
  if (title.empty()) {
    forgeCreateErr = L::WorkbenchCreatePullRequestTitleMissing();
  } else if (source.empty() || target.empty()) {
    forgeCreateErr = L::WorkbenchCreatePullRequestBranchMissing();
  } else if (source == target) {
    forgeCreateErr = L::WorkbenchCreatePullRequestSameBranch();
  } else {
    forgeCreateErr.clear();
    // The confirmation carries no values: submitCreatePullRequest reads the fields itself.
    s.requestConfirm(pullrequests::ConfirmCreatePullRequest{});
  }
  s.refresh();
}

void PullRequestsPart::submitCreatePullRequest() {
  SessionPart& s = session();
  // forgeCreateBusy keeps a second submit from creating the pull request twice.
  if (!s.services().Forge || forgeCreateBusy || !s.gitRepo) return;
  model::CreatePullRequestRequest req;
  req.Title = trimmed(forgeCreateTitle);
  req.Body = trimmed(forgeCreateBody);
  req.Source = trimmed(forgeCreateSource);
  req.Target = trimmed(forgeCreateTarget);
  // The draft choice counts only where the forge supports drafts.
  req.Draft = forgeCreateDraft && forgeInfo.DraftSupported;
  const std::string repoID = s.gitRepo->ID;
  forgeCreateBusy = true;
  auto forge = s.services().Forge;
  auto out = std::make_shared<model::PullRequest>();
  s.background(
      "forge.create", TaskKind::Normal,
      [forge, repoID, req, out](const base::Context& ctx) -> base::Err {
        auto got = forge->CreatePullRequest(ctx, repoID, req);
        if (!got) return got.error();
        *out = std::move(*got);
        return nullptr;
      },
      [this, out](const base::Err& err) {
        SessionPart& s = session();
        // Cleared on success and failure alike; left set, it would block both closing the dialog
        // and trying again.
        forgeCreateBusy = false;
        if (err) {
          s.reportError(err);
          forgeCreateErr = errorText(err);
        } else {
          s.clearError();
          forgeCreateOpen = false;
          forgeCreateErr.clear();
          s.ShowToast(L::WorkbenchCreatePullRequestDone(std::to_string(out->Number)));
          reloadPullRequests();
        }
        s.refresh();
      });
}

}  // namespace larkspire::views
