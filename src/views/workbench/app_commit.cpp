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
#include "views/session/session_part.h"
#include "views/workbench/commit_bar.h"
#include "views/workbench/confirms.h"
#include "views/workbench/workbench_memory.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The recent messages the commit bar offers.
constexpr size_t kRecentMessageCount = 12;

bool shows(const SessionPart& app, const std::string& repoID) {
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
  if (!session().repoReady()) return;
  if (rejectIfBare()) return;
  if (session().gitStatus && !session().gitStatus->Operation.Kind.empty()) {
    session().ShowError(L::WorkbenchOperationBusy());
    return;
  }
  if (blank(gitCommitMessage)) {
    session().ShowError(L::WorkbenchCommitEmpty());
    return;
  }
  const bool staged = session().gitStatus && session().gitStatus->Staged > 0;
  if (!staged && !gitStageAll && !gitAmend) {
    session().ShowError(L::WorkbenchNothingStaged());
    return;
  }
  if (hasStagedLFS()) {
    session().requestConfirm(workbench::ConfirmCommitLFS{});
    return;
  }
  commitConfirmed();
}

void WorkbenchPart::commitConfirmed() {
  commitWithOptions(false);
}

void WorkbenchPart::commitWithOptions(bool noVerify) {
  if (!session().repoReady() || gitCommitBusy || !session().services().Commit()) return;
  model::CommitRequest req;
  req.Message = std::string(base::TrimSpace(gitCommitMessage));
  if (req.Message.empty()) return;
  // Taken now: options toggled while the commit runs do not change it.
  req.RepoID = session().gitRepo->ID;
  req.Amend = gitAmend;
  req.Signoff = gitSignoff;
  req.StageAll = gitStageAll;
  req.NoVerify = noVerify;
  const std::string draftKey = commitDraftKey;
  gitCommitBusy = true;
  session().refresh();

  auto commits = session().services().Commit();
  auto made = std::make_shared<model::Commit>();
  session().background(
      "git.commit", TaskKind::Normal,
      [commits, req, made](const base::Context& ctx) -> base::Err {
        auto result = commits->Commit(ctx, req);
        if (!result) return result.error();
        *made = std::move(*result);
        return nullptr;
      },
      [this, repoID = req.RepoID, amend = req.Amend, draftKey, made](const base::Err& err) {
        finishCommit(repoID, draftKey, amend, err, *made);
      });
}

void WorkbenchPart::finishCommit(const std::string& repoID, const std::string& draftKey, bool amend,
                                 const base::Err& err, const model::Commit& made) {
  gitCommitBusy = false;
  const bool here = shows(session(), repoID);
  if (err) {
    // Message, options and draft stay for another try.
    session().gitOpFailed(err);
    // The banner's recovery actions (retry, skip hooks) would act on the
    // repository shown now: a failure of another one shows its text only.
    if (!here) session().ShowError(session().errorMsg(), "");
    return;
  }
  // The banner belongs to the repository shown; it goes with a success there.
  if (here) session().clearError();
  session().noteCommit(made, repoID, amend);
  // The committed message is gone from its repository: its saved draft, and
  // the commit box while it still holds that draft (not another repository's
  // text that a switch put there).
  if (!draftKey.empty()) commitDrafts.erase(draftKey);
  if (commitDraftKey == draftKey && (here || !draftKey.empty())) gitCommitMessage.clear();
  noteRecentMessage(repoID, amend, made);
  gitAmend = false;
  session().ShowToast(commitDoneText(made, amend));
  session().repoWritten({.refs = true, .index = true});
  session().refresh();
}

bool WorkbenchPart::hasStagedLFS() const {
  if (!session().gitStatus) return false;
  for (const model::Change& c : session().gitStatus->Changes) {
    if (c.LFS && (c.Staged || gitStageAll)) return true;
  }
  return false;
}

void WorkbenchPart::setGitAmend(bool on) {
  const bool switchedOn = on && !gitAmend;
  gitAmend = on;
  if (switchedOn) prefillAmendMessage();
  session().refresh();
}

void WorkbenchPart::prefillAmendMessage() {
  if (!session().repoReady() || !session().services().History() || !blank(gitCommitMessage)) return;
  const std::string repoID = session().gitRepo->ID;
  const std::string draftKey = commitDraftKey;
  auto history = session().services().History();
  auto head = std::make_shared<model::CommitDetail>();
  session().background(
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
        if (!gitAmend || !shows(session(), repoID) || commitDraftKey != draftKey) return;
        if (!blank(gitCommitMessage)) return;
        std::string message(base::TrimSpace(head->Subject));
        const std::string_view body = base::TrimSpace(head->Body);
        if (!body.empty()) {
          message += "\n\n";
          message += body;
          message = std::string(base::TrimSpace(message));
        }
        gitCommitMessage = std::move(message);
        session().refresh();
      });
}

void WorkbenchPart::ensureCommitTemplate() {
  if (!session().repoReady() || !session().services().Commit()) return;
  const std::string repoID = session().gitRepo->ID;
  if (commitTemplateRepo == repoID) return;
  commitTemplateRepo = repoID;  // one request per repository, failed or not
  auto commits = session().services().Commit();
  auto text = std::make_shared<std::string>();
  session().background(
      "git.commit-template", TaskKind::Normal,
      [commits, repoID, text](const base::Context& ctx) -> base::Err {
        auto got = commits->CommitTemplate(ctx, repoID);
        if (!got) return got.error();
        *text = std::move(*got);
        return nullptr;
      },
      [this, repoID, text](const base::Err& err) {
        if (err || !shows(session(), repoID)) return;
        if (blank(*text) || !blank(gitCommitMessage)) return;
        gitCommitMessage = *text;  // as written: its lines are the user's to fill
        session().refresh();
      });
}

void WorkbenchPart::noteRecentMessage(const std::string& repoID, bool amend,
                                      const model::Commit& made) {
  // The list the repository's memory keeps, when it is no longer shown,
  // misses the commit: it is read again on the way back.
  session().repoMemory.slot<WorkbenchMemory>().patch(repoID, [](WorkbenchMemory& m) {
    m.RecentMessages.clear();
    m.RecentMessagesRead = false;
  });
  // An amend replaced the newest message, which may have been a blank one
  // the list left out: only a read tells.
  if (amend || made.Message.empty() || gitRecentMessageRepo != repoID || !gitRecentMessagesRead) {
    gitRecentMessageRepo.clear();
    return;
  }
  gitRecentMessages.insert(gitRecentMessages.begin(), made.Message);
  if (gitRecentMessages.size() > kRecentMessageCount) gitRecentMessages.resize(kRecentMessageCount);
}

void WorkbenchPart::ensureRecentMessages() {
  if (!session().repoReady() || !session().services().Commit()) return;
  const std::string repoID = session().gitRepo->ID;
  if (gitRecentMessageRepo == repoID) return;
  gitRecentMessageRepo = repoID;
  gitRecentMessagesRead = false;
  gitRecentMessages.clear();
  auto commits = session().services().Commit();
  auto messages = std::make_shared<std::vector<std::string>>();
  session().background(
      "git.recent-messages", TaskKind::Normal,
      [commits, repoID, messages](const base::Context& ctx) -> base::Err {
        auto got = commits->RecentMessages(ctx, repoID, int64_t{kRecentMessageCount});
        if (!got) return got.error();
        *messages = std::move(*got);
        return nullptr;
      },
      [this, repoID, messages](const base::Err& err) {
        if (err || !shows(session(), repoID) || gitRecentMessageRepo != repoID) return;
        gitRecentMessages = std::move(*messages);
        gitRecentMessagesRead = true;
        session().refresh();
      });
}

void WorkbenchPart::chooseRecentMessage(size_t index) {
  if (index >= gitRecentMessages.size()) return;
  gitCommitMessage = gitRecentMessages[index];
  session().refresh();
}

bool WorkbenchPart::amendTouchesPushedTip() const {
  return session().gitStatus && !blank(session().gitStatus->Upstream) &&
         session().gitStatus->Ahead == 0 && !session().gitStatus->Unborn;
}

}  // namespace larkspire::views
