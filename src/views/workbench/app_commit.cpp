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

bool blank(std::string_view text) {
  return base::TrimSpace(text).empty();
}

}  // namespace

void WorkbenchPart::saveCommitDraft() {
  if (commitDraftKey.empty()) return;
  if (base::TrimSpace(gitCommitMessage).empty()) {
    commitDrafts.erase(commitDraftKey);
  } else {
    commitDrafts[commitDraftKey] = gitCommitMessage;
  }
}

void WorkbenchPart::swapCommitDraft(const std::string& path) {
  saveCommitDraft();
  commitDraftKey = path;
  auto draft = commitDrafts.find(path);
  gitCommitMessage = draft == commitDrafts.end() ? std::string() : draft->second;
}

void WorkbenchPart::commit() {
  if (!app().repoReady()) return;
  if (rejectIfBare()) return;
  if (app().gitStatus && !app().gitStatus->Operation.Kind.empty()) {
    app().ShowError(L::WorkbenchOperationBusy());
    return;
  }
  if (blank(app().gitCommitMessage)) {
    app().ShowError(L::WorkbenchCommitEmpty());
    return;
  }
  const bool staged = app().gitStatus && app().gitStatus->Staged > 0;
  if (!staged && !gitStageAll && !gitAmend) {
    app().ShowError(L::WorkbenchNothingStaged());
    return;
  }
  if (hasStagedLFS()) {
    app().requestConfirm("commit-lfs");
    return;
  }
  commitConfirmed();
}

void WorkbenchPart::commitConfirmed() {
  commitWithOptions(false);
}

void WorkbenchPart::commitWithOptions(bool noVerify) {
  if (!app().repoReady() || gitCommitBusy || !app().services.Commit()) return;
  model::CommitRequest req;
  req.Message = std::string(base::TrimSpace(app().gitCommitMessage));
  if (req.Message.empty()) return;
  // Taken now: options toggled while the commit runs do not change it.
  req.RepoID = app().gitRepo->ID;
  req.Amend = gitAmend;
  req.Signoff = gitSignoff;
  req.StageAll = gitStageAll;
  req.NoVerify = noVerify;
  const std::string draftKey = app().commitDraftKey;
  gitCommitBusy = true;
  app().refresh();

  auto commits = app().services.Commit();
  auto made = std::make_shared<model::Commit>();
  app().background(
      "git.commit", TaskKind::Normal,
      [commits, req, made](const base::Context& ctx) -> base::Err {
        auto result = commits->Commit(ctx, req);
        if (!result) return result.error();
        *made = std::move(*result);
        return nullptr;
      },
      [this, repoID = req.RepoID, draftKey, made](const base::Err& err) {
        finishCommit(repoID, draftKey, err, *made);
      });
}

void WorkbenchPart::finishCommit(const std::string& repoID, const std::string& draftKey,
                                 const base::Err& err, const model::Commit& made) {
  gitCommitBusy = false;
  const bool here = shows(app(), repoID);
  if (err) {
    // Message, options and draft stay for another try.
    app().gitOpFailed(err);
    // The banner's recovery actions (retry, skip hooks) would act on the
    // repository shown now: a failure of another one shows its text only.
    if (!here) app().errorCode.clear();
    return;
  }
  // The banner belongs to the repository shown; it goes with a success there.
  if (here) app().clearError();
  session().gitLastCommit = made;
  session().gitLastCommitAt = base::Time::Now();
  session().gitLastCommitRepo = repoID;
  // The committed message is gone from its repository: its saved draft, and
  // the commit box while it still holds that draft (not another repository's
  // text that a switch put there).
  if (!draftKey.empty()) app().commitDrafts.erase(draftKey);
  if (app().commitDraftKey == draftKey && (here || !draftKey.empty()))
    app().gitCommitMessage.clear();
  gitRecentMessageRepo.clear();
  gitAmend = false;
  app().ShowToast(L::WorkbenchCommitDone(made.Files, made.Short));
  app().repoWritten({.refs = true, .index = true});
  app().refresh();
}

bool WorkbenchPart::hasStagedLFS() const {
  if (!app().gitStatus) return false;
  for (const model::Change& c : app().gitStatus->Changes) {
    if (c.LFS && (c.Staged || gitStageAll)) return true;
  }
  return false;
}

void WorkbenchPart::setGitAmend(bool on) {
  const bool switchedOn = on && !gitAmend;
  gitAmend = on;
  if (switchedOn) prefillAmendMessage();
  app().refresh();
}

void WorkbenchPart::prefillAmendMessage() {
  if (!app().repoReady() || !app().services.History() || !blank(app().gitCommitMessage)) return;
  const std::string repoID = app().gitRepo->ID;
  const std::string draftKey = app().commitDraftKey;
  auto history = app().services.History();
  auto head = std::make_shared<model::CommitDetail>();
  app().background(
      "git.amend-prefill", TaskKind::Normal,
      [history, repoID, head](const base::Context& ctx) -> base::Err {
        auto detail = history->CommitDetail(ctx, repoID, "HEAD");
        if (!detail) return detail.error();
        *head = std::move(*detail);
        return nullptr;
      },
      [this, repoID, draftKey, head](const base::Err& err) {
        if (err) return;  // the bar just lacks the prefill
        // HEAD of the repository it was asked in, into that repository's box.
        if (!gitAmend || !shows(app(), repoID) || app().commitDraftKey != draftKey) return;
        if (!blank(app().gitCommitMessage)) return;
        std::string message(base::TrimSpace(head->Subject));
        const std::string_view body = base::TrimSpace(head->Body);
        if (!body.empty()) {
          message += "\n\n";
          message += body;
          message = std::string(base::TrimSpace(message));
        }
        app().gitCommitMessage = std::move(message);
        app().refresh();
      });
}

void WorkbenchPart::ensureCommitTemplate() {
  if (!app().repoReady() || !app().services.Commit()) return;
  const std::string repoID = app().gitRepo->ID;
  if (commitTemplateRepo == repoID) return;
  commitTemplateRepo = repoID;  // one request per repository, failed or not
  auto commits = app().services.Commit();
  auto text = std::make_shared<std::string>();
  app().background(
      "git.commit-template", TaskKind::Normal,
      [commits, repoID, text](const base::Context& ctx) -> base::Err {
        auto got = commits->CommitTemplate(ctx, repoID);
        if (!got) return got.error();
        *text = std::move(*got);
        return nullptr;
      },
      [this, repoID, text](const base::Err& err) {
        if (err || !shows(app(), repoID)) return;
        if (blank(*text) || !blank(app().gitCommitMessage)) return;
        app().gitCommitMessage = *text;  // as written: its lines are the user's to fill
        app().refresh();
      });
}

void WorkbenchPart::ensureRecentMessages() {
  if (!app().repoReady() || !app().services.Commit()) return;
  const std::string repoID = app().gitRepo->ID;
  if (gitRecentMessageRepo == repoID) return;
  gitRecentMessageRepo = repoID;
  gitRecentMessages.clear();
  auto commits = app().services.Commit();
  auto messages = std::make_shared<std::vector<std::string>>();
  app().background(
      "git.recent-messages", TaskKind::Normal,
      [commits, repoID, messages](const base::Context& ctx) -> base::Err {
        auto got = commits->RecentMessages(ctx, repoID, 12);
        if (!got) return got.error();
        *messages = std::move(*got);
        return nullptr;
      },
      [this, repoID, messages](const base::Err& err) {
        if (err || !shows(app(), repoID) || gitRecentMessageRepo != repoID) return;
        gitRecentMessages = std::move(*messages);
        app().refresh();
      });
}

void WorkbenchPart::chooseRecentMessage(size_t index) {
  if (index >= gitRecentMessages.size()) return;
  app().gitCommitMessage = gitRecentMessages[index];
  app().refresh();
}

bool WorkbenchPart::amendTouchesPushedTip() const {
  return app().gitStatus && !blank(app().gitStatus->Upstream) && app().gitStatus->Ahead == 0 &&
         !app().gitStatus->Unborn;
}

}  // namespace larkspire::views
