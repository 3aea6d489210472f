// The commit: the checks before it, the "commit-lfs" confirmation, the task
// "git.commit" and its completion, and what the commit bar loads for the
// message (the amend prefill, the template, the recent messages).
//
// Every completion here runs after the user may have switched repositories:
// each compares the repository (and, where the commit box is written, the
// draft) it was started for with what is shown now.

#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool shows(const App& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

bool blank(std::string_view text) { return base::TrimSpace(text).empty(); }

}  // namespace

void App::commit() {
  if (!repoReady()) return;
  if (rejectIfBare()) return;
  if (gitStatus && !gitStatus->Operation.Kind.empty()) {
    ShowError(L::WorkbenchOperationBusy());
    return;
  }
  if (blank(gitCommitMessage)) {
    ShowError(L::WorkbenchCommitEmpty());
    return;
  }
  const bool staged = gitStatus && gitStatus->Staged > 0;
  if (!staged && !gitStageAll && !gitAmend) {
    ShowError(L::WorkbenchNothingStaged());
    return;
  }
  if (hasStagedLFS()) {
    requestConfirm("commit-lfs");
    return;
  }
  commitConfirmed();
}

void App::commitConfirmed() { commitWithOptions(false); }

void App::commitWithOptions(bool noVerify) {
  if (!repoReady() || gitCommitBusy || !services.Git) return;
  model::CommitRequest req;
  req.Message = std::string(base::TrimSpace(gitCommitMessage));
  if (req.Message.empty()) return;
  // Taken now: options toggled while the commit runs do not change it.
  req.RepoID = gitRepo->ID;
  req.Amend = gitAmend;
  req.Signoff = gitSignoff;
  req.StageAll = gitStageAll;
  req.NoVerify = noVerify;
  const std::string draftKey = commitDraftKey;
  gitCommitBusy = true;
  refresh();

  auto git = services.Git;
  auto made = std::make_shared<model::Commit>();
  background(
      "git.commit",
      [git, req, made](const base::Context& ctx) -> base::Err {
        auto result = git->Commit(ctx, req);
        if (!result) return result.error();
        *made = std::move(*result);
        return nullptr;
      },
      [this, repoID = req.RepoID, draftKey, made](const base::Err& err) {
        finishCommit(repoID, draftKey, err, *made);
      });
}

void App::finishCommit(const std::string& repoID, const std::string& draftKey,
                       const base::Err& err, const model::Commit& made) {
  gitCommitBusy = false;
  const bool here = shows(*this, repoID);
  if (err) {
    // Message, options and draft stay for another try.
    gitOpFailed(err);
    // The banner's recovery actions (retry, skip hooks) would act on the
    // repository shown now: a failure of another one shows its text only.
    if (!here) errorCode.clear();
    return;
  }
  // The banner belongs to the repository shown; it goes with a success there.
  if (here) clearError();
  gitLastCommit = made;
  gitLastCommitAt = base::Time::Now();
  gitLastCommitRepo = repoID;
  // The committed message is gone from its repository: its saved draft, and
  // the commit box while it still holds that draft (not another repository's
  // text that a switch put there).
  if (!draftKey.empty()) commitDrafts.erase(draftKey);
  if (commitDraftKey == draftKey && (here || !draftKey.empty())) gitCommitMessage.clear();
  gitRecentMessageRepo.clear();
  gitAmend = false;
  ShowToast(L::WorkbenchCommitDone(made.Files, made.Short));
  refreshGit();
  refresh();
}

bool App::hasStagedLFS() const {
  if (!gitStatus) return false;
  for (const model::Change& c : gitStatus->Changes) {
    if (c.LFS && (c.Staged || gitStageAll)) return true;
  }
  return false;
}

void App::setGitAmend(bool on) {
  const bool switchedOn = on && !gitAmend;
  gitAmend = on;
  if (switchedOn) prefillAmendMessage();
  refresh();
}

void App::prefillAmendMessage() {
  if (!repoReady() || !services.Git || !blank(gitCommitMessage)) return;
  const std::string repoID = gitRepo->ID;
  const std::string draftKey = commitDraftKey;
  auto git = services.Git;
  auto head = std::make_shared<model::CommitDetail>();
  background(
      "git.amend-prefill",
      [git, repoID, head](const base::Context& ctx) -> base::Err {
        auto detail = git->CommitDetail(ctx, repoID, "HEAD");
        if (!detail) return detail.error();
        *head = std::move(*detail);
        return nullptr;
      },
      [this, repoID, draftKey, head](const base::Err& err) {
        if (err) return;  // the bar just lacks the prefill
        // HEAD of the repository it was asked in, into that repository's box.
        if (!gitAmend || !shows(*this, repoID) || commitDraftKey != draftKey) return;
        if (!blank(gitCommitMessage)) return;
        std::string message(base::TrimSpace(head->Subject));
        const std::string_view body = base::TrimSpace(head->Body);
        if (!body.empty()) {
          message += "\n\n";
          message += body;
          message = std::string(base::TrimSpace(message));
        }
        gitCommitMessage = std::move(message);
        refresh();
      });
}

void App::ensureCommitTemplate() {
  if (!repoReady() || !services.Git) return;
  const std::string repoID = gitRepo->ID;
  if (commitTemplateRepo == repoID) return;
  commitTemplateRepo = repoID;  // one request per repository, failed or not
  auto git = services.Git;
  auto text = std::make_shared<std::string>();
  background(
      "git.commit-template",
      [git, repoID, text](const base::Context& ctx) -> base::Err {
        auto got = git->CommitTemplate(ctx, repoID);
        if (!got) return got.error();
        *text = std::move(*got);
        return nullptr;
      },
      [this, repoID, text](const base::Err& err) {
        if (err || !shows(*this, repoID)) return;
        if (blank(*text) || !blank(gitCommitMessage)) return;
        gitCommitMessage = *text;  // as written: its lines are the user's to fill
        refresh();
      });
}

void App::ensureRecentMessages() {
  if (!repoReady() || !services.Git) return;
  const std::string repoID = gitRepo->ID;
  if (gitRecentMessageRepo == repoID) return;
  gitRecentMessageRepo = repoID;
  gitRecentMessages.clear();
  auto git = services.Git;
  auto messages = std::make_shared<std::vector<std::string>>();
  background(
      "git.recent-messages",
      [git, repoID, messages](const base::Context& ctx) -> base::Err {
        auto got = git->RecentMessages(ctx, repoID, 12);
        if (!got) return got.error();
        *messages = std::move(*got);
        return nullptr;
      },
      [this, repoID, messages](const base::Err& err) {
        if (err || !shows(*this, repoID) || gitRecentMessageRepo != repoID) return;
        gitRecentMessages = std::move(*messages);
        refresh();
      });
}

void App::chooseRecentMessage(size_t index) {
  if (index >= gitRecentMessages.size()) return;
  gitCommitMessage = gitRecentMessages[index];
  refresh();
}

bool App::amendTouchesPushedTip() const {
  return gitStatus && !blank(gitStatus->Upstream) && gitStatus->Ahead == 0 && !gitStatus->Unborn;
}

}  // namespace larkspire::views
