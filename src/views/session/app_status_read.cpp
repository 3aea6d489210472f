// The status read of the shown repository: at most one per window, every
// request made meanwhile folded into one more; results of a repository no
// longer shown filed into its memory; bounded retries after a failure. The
// screens that show the changes show a fresh result through their shares of
// the read.

#include <memory>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/framework/free_off_main.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

constexpr std::chrono::seconds kStatusRetryDelay{1};
constexpr int64_t kStatusRetries = 3;

// Failures whose banner is the error's own and which never retry.
bool keepsOwnBanner(std::string_view code) {
  return code == "git_auth" || code == "git_locked" || code == "git_missing" ||
         code == "git_network" || code == "git_not_repo";
}

std::string codeOf(const base::Err& err) {
  std::string code = apperr::CodeOf(err);
  return code.empty() ? std::string("internal") : code;
}

// The status part of a late result, filed into its repository's record.
void fileStatus(RepoRecord& m, const model::Worktree& wt) {
  m.Status = wt;
  m.StatusWait = false;
  m.Repo.Branch = wt.Branch;
  m.Repo.Head = wt.Head;
  m.Repo.Unborn = wt.Unborn;
  m.Repo.Detached = wt.Detached;
  // The read clears its repository's own banner as it would a shown one's.
  if ((m.StatusStale && m.Banner.Code == "git") || !keepsErrorBanner(m.Banner)) m.Banner = {};
  m.StatusStale = false;
}

// The shares of several screens as one read's share.
class StatusShares final : public StatusReadShare {
 public:
  explicit StatusShares(std::vector<std::shared_ptr<StatusReadShare>> shares)
      : shares_(std::move(shares)) {}
  void prepare(const base::Context& ctx, const model::Worktree& wt) override {
    for (const auto& share : shares_) {
      if (ctx.Done()) return;
      share->prepare(ctx, wt);
    }
  }
  void show() override {
    for (const auto& share : shares_) share->show();
  }
  void dropped(bool shown) override {
    for (const auto& share : shares_) share->dropped(shown);
  }

 private:
  std::vector<std::shared_ptr<StatusReadShare>> shares_;
};

}  // namespace

std::shared_ptr<StatusReadShare> SessionPart::statusShares() const {
  std::vector<std::shared_ptr<StatusReadShare>> shares;
  for (const auto& make : statusShareMakers_) {
    if (auto share = make()) shares.push_back(std::move(share));
  }
  if (shares.empty()) return nullptr;
  if (shares.size() == 1) return std::move(shares.front());
  return std::make_shared<StatusShares>(std::move(shares));
}

bool gitStatusRetryable(std::string_view code) {
  return code == "git" || code == "cancelled" || code == "git_locked";
}

void SessionPart::gitOpFailed(const base::Err& err) {
  reportError(err);
  if (!err || !apperr::Is(err, apperr::codes::Validation)) refreshGit();
}

void SessionPart::refreshGit() {
  if (!gitRepo || gitRepo->Root.empty() || gitOpening) return;
  if (services().Files) services().Files->InvalidateQuickFiles(gitRepo->ID);
  events.publish(session::StatusReadAsked{});
  uint32_t idle = 0;
  if (!gitStatusInflight.compare_exchange_strong(idle, 1)) {
    gitStatusQueued.store(1);
    return;
  }
  if (!services().Status()) {
    gitStatusInflight.store(0);
    return;
  }
  const std::string id = gitRepo->ID;
  auto status = services().Status();
  ++gitStatusReads;
  // The screens' shares are worked out with the read, off the main thread,
  // with their settings of now.
  std::shared_ptr<StatusReadShare> share = statusShares();
  gitStatusLoad.start(
      *this, "git.status", TaskKind::Quiet, id,
      [status, id, share](const base::Context& ctx) {
        auto wt = status->Status(ctx, id);
        if (wt && share && !ctx.Done()) share->prepare(ctx, *wt);
        return wt;
      },
      [this, id, share](base::Result<model::Worktree> got) {
        finishGitStatus(id, false, std::move(got), share);
      },
      [this, id, share](base::Result<model::Worktree> got) {
        finishGitStatus(id, true, std::move(got), share);
      });
}

void SessionPart::finishGitStatus(const std::string& id, bool late,
                                  base::Result<model::Worktree> got,
                                  std::shared_ptr<StatusReadShare> share) {
  if (!share) share = statusShares();
  gitStatusInflight.store(0);
  gitStatusReadDone = gitStatusReads;
  const bool queued = gitStatusQueued.exchange(0) != 0;
  const bool stale = late || gitOpening;
  const base::Err err = got ? base::Err() : got.error();
  model::Worktree wt = got ? std::move(*got) : model::Worktree();
  const std::string code = err ? codeOf(err) : std::string();
  // What the screens held for the read is shown beside a failed read
  // as it is; beside a read of a repository no longer shown it is not.
  if ((stale || err) && share) share->dropped(!stale);

  if (stale) {
    if (!err) {
      patchSession(id, [&](RepoRecord& m) { fileStatus(m, wt); });
    } else if (code != apperr::codes::Cancelled) {
      patchSession(id, [](RepoRecord& m) {
        m.StatusStale = true;
        if (!m.Status || m.Status->Changes.empty()) m.StatusWait = true;
      });
    }
    queued ? refreshGit() : kickGitStatus();
    return;
  }

  if (!err) {
    if (gitStatusStale && errorCode() == "git") {
      ShowError("", "");
    } else if (!keepsErrorBanner()) {
      clearError();
    }
    gitStatusStale = false;
    gitStatusRetryN = 0;
    gitStatusRetryAt = {};
    adoptStatus(std::move(wt));
    if (share) share->show();
    if (queued) refreshGit();
    refresh();
    return;
  }

  if (code == apperr::codes::Cancelled) {
    queued ? refreshGit() : kickGitStatus();
    return;
  }
  if ((gitStatus && !gitStatus->Changes.empty()) || !gitStatusRetryable(code)) {
    gitStatusWait = false;
  }
  gitStatusStale = true;
  reportError(err);
  if (!keepsOwnBanner(errorCode())) {
    ShowError(locales::WorkbenchStatusStale(), "git");
  }
  queued ? refreshGit() : scheduleGitStatusRetry();
  refresh();
}

void SessionPart::adoptStatus(model::Worktree wt) {
  gitStatusWait = false;
  if (gitRepo) {
    gitRepo->Branch = wt.Branch;
    gitRepo->Head = wt.Head;
    gitRepo->Unborn = wt.Unborn;
    gitRepo->Detached = wt.Detached;
  }
  // A large status replaced is freed off the main thread.
  if (gitStatus && gitStatus->Changes.size() >= kFreeOffMainFrom) {
    freeOffMainThread(std::move(*gitStatus));
  }
  gitStatus = std::move(wt);
}

void SessionPart::scheduleGitStatusRetry() {
  if (gitStatusRetryN >= kStatusRetries || !gitStatusRetryable(errorCode())) return;
  ++gitStatusRetryN;
  gitStatusRetryAt = base::Time::Now().Add(kStatusRetryDelay);
}

std::optional<std::chrono::milliseconds> SessionPart::maybeRetryGitStatus() {
  if (gitStatusRetryAt.IsZero() || !gitRepo || gitRepo->Root.empty() || gitOpening) return {};
  const auto remaining = gitStatusRetryAt.Sub(base::Time::Now());
  if (remaining <= std::chrono::nanoseconds::zero()) {
    if (gitStatusInflight.load() == 1) return std::chrono::milliseconds(1000);
    gitStatusRetryAt = {};
    refreshGit();
    return {};
  }
  return std::chrono::ceil<std::chrono::milliseconds>(remaining);
}

void SessionPart::kickGitStatus() {
  if (!gitStatusWait || !gitRepo || gitRepo->Root.empty() || gitOpening) return;
  if (gitStatusInflight.load() == 1) {
    gitStatusQueued.store(1);
    return;
  }
  refreshGit();
}

}  // namespace larkspire::views
