// The commit bar: commit (or amend) the staged changes, reuse recent
// messages, load the configured message template.

#include "service/worktree/commit.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "apperr/error.h"
#include "base/fd.h"
#include "base/path.h"
#include "base/strings.h"
#include "config/store.h"
#include "git/integration.h"
#include "git/log.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/signing.h"
#include "service/core/validate.h"
#include "service/worktree/rewrite_record.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

constexpr const char* kCommitOp = "git.commit";
constexpr const char* kTemplateOp = "git.commit-template";

// The first line of the message git stored: what a commit-msg hook and
// git's clean-up (trailing white space) left of the one we passed.
std::string storedSubject(const std::string& message) {
  return message.substr(0, message.find('\n'));
}

// The template value as a path: "~/" below the home folder (left as it is
// without one), relative paths below the repository root.
std::string templatePath(std::string value, const std::string& root) {
  if (value.starts_with("~/")) {
    if (const char* home = ::getenv("HOME"); home && *home) {
      value = base::JoinPath(home, value.substr(2));
    }
  }
  if (!value.starts_with("/")) value = base::JoinPath(root, value);
  return value;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int64_t countRecords(std::string_view output) {
  int64_t n = 0;
  while (!output.empty()) {
    size_t nul = output.find('\0');
    std::string_view piece = output.substr(0, nul);
    if (!base::TrimSpace(piece).empty()) ++n;
    if (nul == std::string_view::npos) break;
    output.remove_prefix(nul + 1);
  }
  return n;
}

base::Err ensureCommitIdentity(const base::Context& ctx, const repoState& st) {
  // Both are always read, so a log of commands shows the whole check.
  const auto name = signingConfigValue(ctx, st, "user.name");
  const auto email = signingConfigValue(ctx, st, "user.email");
  if (name && !name->empty() && email && !email->empty()) return nullptr;
  return apperr::New(apperr::codes::GitIdentity, kCommitOp, "missing user.name or user.email");
}

commitSignature commitSigning(const base::Context& ctx, const repoState& st,
                              const config::GitSettings& settings) {
  if (auto configured = signingConfigValue(ctx, st, "commit.gpgsign")) {
    return {signingConfigBool(*configured), ""};
  }
  return {settings.CommitSign, settings.SigningKey};
}

base::Result<std::string> readTemplateFile(const std::string& path) {
  // Checked before opening: opening a FIFO waits for a writer and opening a
  // device can have effects of its own.
  struct stat named;
  if (::stat(path.c_str(), &named) != 0) return base::Fail(base::SystemError(errno, "stat", path));
  if (!S_ISREG(named.st_mode)) return base::Fail(base::Errorf("{} is not a regular file", path));

  // O_NONBLOCK: should the name be swapped for a FIFO after the check, the
  // open still returns at once and the check below refuses it.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return base::Fail(base::SystemError(errno, "open", path));
  struct stat opened;
  if (::fstat(fd.get(), &opened) != 0) return base::Fail(base::SystemError(errno, "stat", path));
  if (!S_ISREG(opened.st_mode) || !sameFile(named, opened)) {
    return base::Fail(base::Errorf("{} is not a regular file", path));
  }

  std::string out(kMaxTemplateBytes, '\0');
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::Fail(base::SystemError(errno, "read", path));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

base::Result<model::Commit> WorkingTree::Commit(const base::Context& ctx,
                                                const model::CommitRequest& req) {
  auto st = TRY(state(req.RepoID));
  const std::string message(base::TrimSpace(req.Message));
  if (message.empty()) return base::Fail(Invalid(kCommitOp, "commit message is required"));

  std::lock_guard lock(st->write);
  // The commit an amend replaces, for the rewrite journal.
  std::string oldTip, oldBase;
  if (req.Amend) {
    oldTip = rewriteRev(ctx, st.get(), "HEAD");
    if (!oldTip.empty()) oldBase = rewriteRev(ctx, st.get(), oldTip + "^");
  }

  // Before staging, so a missing identity leaves the index untouched.
  TRY(ensureCommitIdentity(ctx, *st));
  if (req.StageAll) {
    if (auto err = st->runner.RunOK(ctx, {"add", "-A", "--", "."})) {
      return base::Fail(classify(ctx, "git.commit.stage", err));
    }
  }
  auto staged = st->runner.Output(ctx, {"diff", "--cached", "--name-only", "-z"});
  if (!staged) return base::Fail(classify(ctx, "git.commit.check", staged.error()));
  const int64_t files = countRecords(*staged);
  if (files == 0 && !req.Amend) return base::Fail(Invalid(kCommitOp, "nothing staged"));

  const config::Settings settings = cfg_ ? cfg_->Snapshot() : config::Default();
  const commitSignature signing = commitSigning(ctx, *st, settings.Git);
  git::CommitOptions opts;
  opts.Amend = req.Amend;
  opts.Signoff = req.Signoff;
  opts.NoVerify = req.NoVerify;
  opts.Sign = signing.Sign;
  opts.SigningKey = signing.Key;
  auto made = git::Commit(st->runner, ctx, message + "\n", opts);
  if (!made) return base::Fail(classify(ctx, kCommitOp, made.error()));

  logger_.Info("commit created", "short", made->Short, "files", files, "amend", req.Amend);
  // An amend is journalled against the parent it kept; the root commit has
  // none, and its amend is not journalled.
  if (req.Amend) recordRewriteAfter(ctx, st.get(), "amend", oldBase, oldTip, "", false);
  return model::Commit{made->Hash, made->Short, storedSubject(made->Message), files,
                       git::RecentMessageText(made->Message)};
}

base::Result<std::vector<std::string>> WorkingTree::RecentMessages(const base::Context& ctx,
                                                                   std::string_view id,
                                                                   int64_t count) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::vector<std::string>{};
  auto messages = git::RecentMessages(st->runner, ctx, count);
  if (!messages) return base::Fail(classify(ctx, "git.recent-messages", messages.error()));
  return std::move(*messages);
}

base::Result<std::string> WorkingTree::CommitTemplate(const base::Context& ctx,
                                                      std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::string();
  auto configured = signingConfigValue(ctx, *st, "commit.template");
  if (!configured || configured->empty()) return std::string();
  auto text = readTemplateFile(templatePath(std::move(*configured), st->repo.Root));
  if (!text) return base::Fail(apperr::Wrap(apperr::codes::Validation, kTemplateOp, text.error()));
  return std::move(*text);
}

}  // namespace larkspire::service
