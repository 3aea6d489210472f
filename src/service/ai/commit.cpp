// Commit-message drafts: the changes concerned, the prompt built from their
// diffs within fixed limits, the prompt kept between the preview of what
// would be sent and the draft itself, and the cleaning of the agent's reply.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "git/fingerprint.h"
#include "service/ai/ai.h"
#include "service/ai/prompt_text.h"
#include "service/core/classify.h"
#include "service/core/registry.h"
#include "service/core/repo_state.h"

namespace larkspire::service {
namespace {

// Both limits are checked before a file is added, so the diff text may pass kMaxBytes by one
// file's text; buildCommitPrompt cuts the excess when it joins the parts.
constexpr int64_t kMaxFiles = 40;
constexpr size_t kMaxBytes = 98'304;
// A sixth of kMaxBytes, so one huge file cannot crowd out the others: it takes about six files of
// this size to fill the whole allowance.
constexpr size_t kMaxFileBytes = 16'384;
constexpr int64_t kMaxSubjects = 5;
constexpr auto kPreparedFor = std::chrono::seconds(120);

// The caller passes its own op, which is what tells an empty preview (ai.commit-scope) from an
// empty draft request (ai.commit-message).
base::Err nothingToSummarize(std::string op) {
  return apperr::New(apperr::codes::Validation, std::move(op), "nothing to summarize");
}

std::string flag(bool b) {
  return b ? "true" : "false";
}

}  // namespace

// Joins the staged flag and each change's path, flags and counts with NUL bytes, which a path
// cannot contain, so neighbouring fields never run together. The order of the changes matters. An
// edit that leaves paths, flags and counts alone gives the same signature, so takePrepared
// compares the diff fingerprint as well.
std::string changesSignature(const std::vector<model::Change>& changes, bool staged) {
  std::string sig = flag(staged);
  for (const model::Change& c : changes) {
    sig += '\0';
    sig += c.Path;
    sig += '\0';
    sig += flag(c.Binary);
    sig += '\0';
    sig += flag(c.Untracked);
    sig += '\0';
    sig += std::to_string(c.Additions);
    sig += '\0';
    sig += std::to_string(c.Deletions);
  }
  return sig;
}

// Strips an enclosing code fence, then leading blank and label lines. A fenced reply holding
// "Commit message:", a blank line and "Fix parser" comes out as "Fix parser". A reply with nothing
// else in it gives an empty string, which generateCommitMessage reports as an error.
std::string cleanCommitMessage(std::string_view reply) {
  std::string_view s = base::TrimSpace(reply);
  // The longer opening has to be tried first: removing just the three backticks would leave the
  // word "text" as the first line of the message.
  if (s.starts_with("```text")) s.remove_prefix(7);
  if (s.starts_with("```")) s.remove_prefix(3);
  if (s.ends_with("```")) s.remove_suffix(3);
  s = base::TrimSpace(s);
  std::vector<std::string_view> lines;
  // The last line has no newline after it, so npos serves as the length and takes the rest. Empty
  // input still yields one empty line.
  for (size_t at = 0;;) {
    size_t end = s.find('\n', at);
    lines.push_back(s.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  size_t first = 0;
  // Stops at the first line with real content, so blank lines between subject and body, and a
  // label further down, are kept.
  while (first < lines.size()) {
    if (!base::TrimSpace(lines[first]).empty() &&
        base::ToLower(lines[first]) != "commit message:") {
      break;
    }
    ++first;
  }
  std::string out;
  for (size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  return std::string(base::TrimSpace(out));
}

void AI::setClock(Clock clock) {
  std::lock_guard lock(prepMu_);
  clock_ = std::move(clock);
}

// Takes no lock itself although setClock writes clock_ under prepMu_: call it with prepMu_ held,
// as PrepareCommitMessage and takePrepared do.
base::Time AI::now() {
  return clock_ ? clock_() : base::Time::Now();
}

// Preview and draft both start here, so they choose changes by the same rule and their results can
// be compared. The full status is kept beside the chosen changes because the conflict count needs
// all of it.
base::Result<AI::CommitInputs> AI::commitInputs(const base::Context& ctx, std::string_view repoID) {
  if (!repos_ || !git_) {
    return base::Fail(apperr::New(apperr::codes::GitNotRepo, "git.repo", "repository is not open"));
  }
  CommitInputs in;
  in.state = TRY(repos_->state(repoID));
  in.status = TRY(git_->Status(ctx, repoID));
  ReviewCandidates picked = reviewCandidates(in.status);
  in.changes = std::move(picked.Changes);
  in.staged = picked.StagedOnly;
  return in;
}

// Preview and draft both carry on when this fails, with an empty fingerprint that takePrepared
// refuses, so a failure costs a rebuilt prompt and not the request.
base::Result<std::string> AI::diffFingerprint(const base::Context& ctx, std::string_view repoID,
                                              bool staged) {
  if (!repos_) {
    return base::Fail(apperr::New(apperr::codes::GitNotRepo, "git.repo", "repository is not open"));
  }
  std::shared_ptr<repoState> st = TRY(repos_->state(repoID));
  auto digest = git::DiffFingerprint(ctx, st->runner, st->repo.Root, staged);
  if (!digest) return base::Fail(classify(ctx, "git.fingerprint", digest.error()));
  return std::move(*digest);
}

// Has no error result: a diff or history that cannot be read just leaves its text out. The
// returned scope describes what went in, what was skipped and which limits applied.
AI::BuiltPrompt AI::buildCommitPrompt(const base::Context& ctx, std::string_view repoID,
                                      const CommitInputs& in) {
  model::AIScope scope;
  scope.FilesLimit = kMaxFiles;
  scope.BytesLimit = static_cast<int64_t>(kMaxBytes);
  PromptText diffs;
  std::vector<model::Change> included;
  for (size_t i = 0; i < in.changes.size(); ++i) {
    // With 45 changes and small diffs, the loop stops at i = 40 and records 45 - 40 = 5 as
    // skipped.
    if (scope.Files >= kMaxFiles || diffs.size() >= kMaxBytes) {
      scope.Skipped = static_cast<int64_t>(in.changes.size() - i);
      scope.Truncated = true;
      break;
    }
    const model::Change& c = in.changes[i];
    model::DiffRequest req;
    req.RepoID = std::string(repoID);
    req.Path = c.Path;
    req.Staged = in.staged;
    req.Context = 3;
    std::string text;
    // A diff that cannot be read leaves the file's text out; the file still
    // counts. Every file's text begins with a line naming it, so that the
    // hunks of one file never run into another's.
    if (auto d = git_->Diff(ctx, req)) {
      text = fmt::format("diff --git a/{0} b/{0}\n", c.Path);
      if (d->Binary) {
        text += "[binary file]\n";
        ++scope.Binary;
      } else {
        text += hunksText(*d);
      }
    }
    if (text.size() > kMaxFileBytes) {
      diffs.add(cutUTF8(text, kMaxFileBytes), c.Path);
      diffs += kCutMark;
      // The cut may fall in the middle of a line; this newline lets the next file's header start
      // on a line of its own.
      diffs += "\n";
      scope.Truncated = true;
    } else {
      diffs.add(text, c.Path);
    }
    ++scope.Files;
    included.push_back(c);
  }
  // Counted over the whole status, not just the included files, so conflicts in skipped or
  // unchosen files show up too.
  scope.Conflicts = std::count_if(in.status.Changes.begin(), in.status.Changes.end(),
                                  [](const model::Change& c) { return c.Conflict; });

  int64_t added = 0, deleted = 0;
  // Only included files are totalled, so the added and deleted figures belong to the same files as
  // the count printed beside them.
  for (const model::Change& c : git_->EnrichChangeStats(ctx, repoID, included).Changes) {
    added += c.Additions;
    deleted += c.Deletions;
  }

  std::vector<model::CommitInfo> subjects;
  model::HistoryRequest hreq;
  hreq.RepoID = std::string(repoID);
  hreq.Limit = kMaxSubjects;
  if (auto page = git_->History(ctx, hreq)) {
    for (const auto& commit : page->Commits) {
      // Holds the limit even if the page returns more commits than were requested.
      if (static_cast<int64_t>(subjects.size()) == kMaxSubjects) break;
      subjects.push_back(commit);
    }
  }

  const std::string style = settings().CommitStyle;
  PromptText p;
  p += "Generate a Git commit message for the changes below.\n\n";
  p += "Rules:\n";
  p += "- Return only the commit message, without code fences or commentary.\n";
  p += "- Subject line at most 72 characters, imperative mood.\n";
  p += "- Explain why the change is needed in the body when it is not obvious.\n";
  // An unset style counts as conventional; any other value than that gets the plain subject rule.
  if (style.empty() || style == "conventional") {
    p += "- Use Conventional Commits: type(scope): subject.\n";
  } else {
    p += "- Use a plain sentence-case subject.\n";
  }
  p += "- Do not invent files or changes that are not in the diff.\n\n";
  p += "Repository: ";
  // Text that comes from the repository goes in through add, together with a name for its source;
  // the fixed wording uses +=.
  p.add(in.state->repo.Root, in.state->repo.Root);
  p += "\nBranch: ";
  p.add(in.status.Branch, in.status.Branch);
  p += fmt::format("\nScope: {}\n", in.staged ? "staged changes" : "all uncommitted changes");
  p += fmt::format("Files: {} (+{} -{})\n", scope.Files, added, deleted);
  if (!subjects.empty()) {
    p += "Recent subjects: ";
    for (size_t i = 0; i < subjects.size(); ++i) {
      if (i > 0) p += "; ";
      p.add(subjects[i].Subject, subjects[i].Short);  // a commit is named by its short hash
    }
    p += "\n";
  }
  p += "\n~~~diff\n";
  // The loop can overshoot: 98,000 bytes is still under the limit, so a further 10,000-byte file
  // brings the text to 108,000, of which at most 98,304 are kept here.
  if (diffs.size() > kMaxBytes) {
    p.append(diffs, cutUTF8(diffs.text(), kMaxBytes).size());
    p += kCutMark;
  } else {
    p.append(diffs);
  }
  p += "\n~~~\n";
  // Measures the whole prompt, rules and headings included, while BytesLimit bounds the diff text,
  // so this figure can be the larger of the two.
  scope.Bytes = static_cast<int64_t>(p.size());
  scope.Secrets = p.secrets();
  return {.prompt = p.text(), .files = scope.Files, .scope = scope};
}

// Builds the prompt and keeps it in prep_ for generateCommitMessage, returning just its scope.
// There is a single slot: a new preview replaces the previous one, even one for another
// repository.
base::Result<model::AIScope> AI::PrepareCommitMessage(const base::Context& ctx,
                                                      std::string_view repoID) {
  CommitInputs in = TRY(commitInputs(ctx, repoID));
  if (in.changes.empty()) return base::Fail(nothingToSummarize("ai.commit-scope"));
  PreparedPrompt prep;
  prep.repoID = std::string(repoID);
  prep.staged = in.staged;
  prep.signature = changesSignature(in.changes, in.staged);
  // Taken before the diffs are read: a change while the prompt is built then
  // makes the kept prompt differ from the state at generation, never match it.
  if (auto fp = diffFingerprint(ctx, repoID, in.staged)) prep.fingerprint = std::move(*fp);
  prep.built = buildCommitPrompt(ctx, repoID, in);
  // Copied out first because prep is moved into prep_ below.
  model::AIScope scope = prep.built.scope;
  // Locked only for the store, so the slow git reads above do not hold up other users of prepMu_.
  std::lock_guard lock(prepMu_);
  // The lifetime runs from the end of the build, so a slow build does not use it up.
  prep.at = now();
  prep_ = std::move(prep);
  return scope;
}

std::optional<AI::BuiltPrompt> AI::takePrepared(std::string_view repoID, bool staged,
                                                const std::vector<model::Change>& changes,
                                                const std::string& fingerprint) {
  std::lock_guard lock(prepMu_);
  // Empties the slot whatever the checks below decide: a kept prompt serves at most once, and a
  // failed match discards it.
  std::optional<PreparedPrompt> prep = std::exchange(prep_, std::nullopt);
  if (!prep || prep->repoID != repoID || prep->staged != staged) return std::nullopt;
  // An age of exactly 120 seconds still passes. A negative age means the clock was set back, and
  // the prompt is then refused because its real age is unknown.
  const auto age = now().Sub(prep->at);
  if (age < std::chrono::nanoseconds::zero() || age > kPreparedFor) return std::nullopt;
  // Empty means the fingerprint could not be read. Without this test, two failed reads would
  // compare equal and pass for an unchanged state.
  if (fingerprint.empty() || fingerprint != prep->fingerprint) return std::nullopt;
  if (changesSignature(changes, staged) != prep->signature) return std::nullopt;
  return std::move(prep->built);
}

// Uses the kept prompt if the repository still matches it, otherwise builds one, then runs the
// agent and cleans its reply. Failures travel in Err; Files stays 0 until there is a prompt to
// send.
model::CommitMessageDraft AI::generateCommitMessage(const base::Context& ctx,
                                                    std::string_view repoID,
                                                    const AIEventFunc& onEvent) {
  auto in = commitInputs(ctx, repoID);
  if (!in) return {.Message = {}, .Files = 0, .Err = in.error()};
  if (in->changes.empty()) {
    return {.Message = {}, .Files = 0, .Err = nothingToSummarize("ai.commit-message")};
  }
  std::string fingerprint;
  if (auto fp = diffFingerprint(ctx, repoID, in->staged)) fingerprint = std::move(*fp);
  std::optional<BuiltPrompt> built = takePrepared(repoID, in->staged, in->changes, fingerprint);
  if (!built) {
    // Reached when there was no preview, it expired, or the changes moved on since.
    built = buildCommitPrompt(ctx, repoID, *in);
    // Text that looks secret goes only in the prompt the user was shown and
    // confirmed: a prompt built anew here was never shown.
    if (!built->scope.Secrets.empty()) {
      return {.Message = {},
              .Files = 0,
              .Err = apperr::New(apperr::codes::Validation, "ai.commit-message",
                                 "the changes hold a possible secret that was not confirmed")};
    }
  }

  // No read paths: the agent may read any file of the repository.
  PromptRun run = runPrompt(ctx, in->state->repo.Root, built->prompt, std::nullopt, onEvent);
  // A failed run still hands back whatever text it produced, uncleaned, next to the error.
  if (run.Err) return {.Message = std::move(run.Text), .Files = built->files, .Err = run.Err};
  std::string message = cleanCommitMessage(run.Text);
  if (message.empty()) {
    return {.Message = {},
            .Files = built->files,
            .Err = apperr::New(apperr::codes::AIProtocol, "ai.commit-message",
                               "the agent returned an empty message")};
  }
  // Logs sizes only, keeping the message text out of the log.
  logger_.Info("ai commit message generated", "files", built->files, "bytes",
               static_cast<int64_t>(message.size()));
  return {.Message = std::move(message), .Files = built->files, .Err = nullptr};
}

model::CommitMessageDraft AI::GenerateCommitMessage(const base::Context& ctx,
                                                    std::string_view repoID) {
  return generateCommitMessage(ctx, repoID, nullptr);
}

model::CommitMessageDraft AI::GenerateCommitMessageStream(const base::Context& ctx,
                                                          std::string_view repoID,
                                                          const AIEventFunc& onEvent) {
  return generateCommitMessage(ctx, repoID, onEvent);
}

}  // namespace larkspire::service
