// One pull request in detail: its record with the merge state, its commits
// and comments, and the merge itself with the removal of the source branch.

#include <algorithm>

#include "base/strings.h"
#include "forge/internal.h"

namespace larkspire::forge {
namespace fp = model::forge_provider;

namespace internal {
namespace {

// "<err>: <detail>", with err reachable for base::Is.
class DetailFailure final : public base::Failure {
 public:
  // Both arguments are moved in, so the failure owns its cause and its detail.
  DetailFailure(base::Err err, std::string detail)
      : err_(std::move(err)), detail_(std::move(detail)) {}
  // The text is put together on each call. With the cause ErrMergeMethodUnsupported and the detail
  // "rebase" it reads as the cause's own text, then ": rebase".
  std::string what() const override { return err_.what() + ": " + detail_; }
  base::Err unwrap() const override { return err_; }

 private:
  base::Err err_;
  std::string detail_;
};

// Brings a provider's status word or a caller's method word into the one form that the comparisons
// below use, so " DIRTY " matches "dirty".
std::string lowerTrimmed(std::string_view s) {
  return base::ToLower(base::TrimSpace(s));
}

}  // namespace

// The detail is taken as given, neither trimmed nor checked; an empty one leaves a text that ends
// in ": ". Merge uses this to name the method it refused while callers can still test for the
// cause.
base::Err withDetail(base::Err err, std::string detail) {
  return std::make_shared<const DetailFailure>(std::move(err), std::move(detail));
}

// ---- Merge states -----------------------------------------------------------------

std::string githubMergeState(const githubPull& p) {
  // The checks below run from the most certain answer to the least, and the first that matches
  // wins. Reordering them changes results.
  const std::string state = normalizeState(p.state);
  // Comes first because a merged pull request can carry the state "closed", which the next check
  // would report as "blocked".
  if (p.merged || state == "merged") return "merged";
  // A title that reads as a draft counts like the draft flag: "WIP: Fix" is blocked even with
  // mergeable true and the state "clean".
  if (state != "open" || p.draft || draftTitle(p.title)) return "blocked";
  // mergeable has three values. This comparison holds only for a present false; a missing value
  // falls through, and the state word decides instead.
  if (p.mergeable == false) return "conflict";
  const std::string ms = lowerTrimmed(p.mergeableState);
  // "unstable" and "has_hooks" also count as clean, since neither word is taken as a bar to
  // merging here.
  if (ms == "clean" || ms == "unstable" || ms == "has_hooks") return "clean";
  if (ms == "dirty") return "conflict";
  if (ms == "draft" || ms == "behind" || ms == "blocked") return "blocked";
  // An empty or unfamiliar word ends here even when mergeable is true: the flag alone is not
  // enough to call a GitHub pull request clean.
  return "unknown";
}

// Works like the GitHub variant up to the draft check, then goes by the mergeable flag alone. The
// state word is not consulted, so "behind" with mergeable true is clean here and blocked there.
std::string giteaMergeState(const giteaPull& p) {
  const std::string state = normalizeState(p.state);
  if (p.merged || state == "merged") return "merged";
  if (state != "open" || p.draft || draftTitle(p.title)) return "blocked";
  // Tests whether the value is absent, not whether it is false. It must stand before the
  // dereference in the next line.
  if (!p.mergeable) return "unknown";
  return *p.mergeable ? "clean" : "conflict";
}

// Reads two generations of status words: the detailed one when the reply has it, else the older
// merge status.
std::string gitlabMergeState(const gitlabMergeRequest& mr) {
  const std::string state = normalizeState(mr.state);
  if (state == "merged") return "merged";
  if (state != "open" || mr.draft || mr.workInProgress || draftTitle(mr.title)) return "blocked";
  // The conflict flag outranks the status words, so a request marked "mergeable" with this flag
  // set is still a conflict.
  if (mr.hasConflicts) return "conflict";
  const std::string detailed = lowerTrimmed(mr.detailedMergeStatus);
  // The older word counts only when the detailed one is blank. With "not_approved" and
  // "can_be_merged" together the result is "blocked", because this branch is not entered.
  if (detailed.empty()) {
    const std::string status = lowerTrimmed(mr.mergeStatus);
    if (status == "can_be_merged") return "clean";
    if (status == "cannot_be_merged" || status == "cannot_be_merged_recheck") return "conflict";
    return "unknown";
  }
  if (detailed == "mergeable") return "clean";
  if (detailed == "conflict" || detailed == "broken_status" || detailed == "cannot_be_merged") {
    return "conflict";
  }
  // These words mean that the answer is still being worked out, so the result is "unknown" and not
  // a refusal.
  if (detailed == "checking" || detailed == "preparing" || detailed == "unchecked" ||
      detailed == "approvals_syncing") {
    return "unknown";
  }
  // Whatever is left, such as "not_approved" or "ci_still_running", blocks. A word not listed
  // above lands here too, unlike GitHub's, where an unfamiliar word gives "unknown".
  return "blocked";
}

// Uses nothing about mergeability, so an open pull request that is no draft gets "unknown" and the
// result "clean" cannot occur.
std::string bitbucketMergeState(const bitbucketPull& p) {
  const std::string state = normalizeState(p.state);
  if (state == "merged") return "merged";
  if (state != "open" || p.draft || draftTitle(p.title)) return "blocked";
  return "unknown";
}

}  // namespace internal

using namespace internal;

// ---- Words and texts ------------------------------------------------------------------

std::pair<MergeMethod, bool> ParseMergeMethod(std::string_view text) {
  // The word returned is the lower-case, trimmed form, which is the form that Merge expects in its
  // options. The flag is false exactly when the word is empty.
  const std::string m = lowerTrimmed(text);
  if (m == "merge" || m == "squash" || m == "rebase") return {m, true};
  return {"", false};
}

// Steps by the decoded size of each character, so multi-byte text counts by characters. A byte
// that starts no valid character counts as one: "\xff\xfe" gives 2. The loop ends only because
// each decoded size is at least one.
std::size_t charCount(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += base::DecodeRune(text, pos).size) ++n;
  return n;
}

std::string clampText(std::string_view text, std::size_t n) {
  // Trimming comes before counting, so blanks around the text use up none of the limit.
  const std::string_view t = base::TrimSpace(text);
  std::size_t pos = 0;
  std::size_t count = 0;
  // Stops after n characters or at the end of the text. pos always rests on a character boundary,
  // so the cut below cannot split a character.
  while (pos < t.size() && count < n) {
    pos += base::DecodeRune(t, pos).size;
    ++count;
  }
  // Reaching the end means that the text fits, so exactly n characters come back without an
  // ellipsis.
  if (pos >= t.size()) return std::string(t);
  // The cut piece is trimmed again: "ab   cd" with n = 4 is cut to "ab  " and becomes "ab" plus
  // the ellipsis. The ellipsis is not counted, so a result can have n + 1 characters.
  return std::string(base::TrimSpace(t.substr(0, pos))) + "\u2026";
}

// Without a line break find returns npos and substr takes the whole message. Trimming also removes
// the "\r" of a "\r\n" ending. A message that starts with a line break has an empty subject; the
// next line is not used instead.
std::string commitSubject(std::string_view message) {
  return std::string(base::TrimSpace(message.substr(0, message.find('\n'))));
}

std::string bitbucketRawAuthor(std::string_view raw) {
  std::string_view t = base::TrimSpace(raw);
  const std::size_t lt = t.find('<');
  // Cuts at the first "<" only when something stands before it. A text that consists of the
  // bracketed part alone is kept whole, as the name would otherwise be empty.
  if (lt != std::string_view::npos && lt > 0) t = t.substr(0, lt);
  return std::string(base::TrimSpace(t));
}

namespace {

// Detail, Commits, Comments and Merge treat whatever is not GitHub, GitLab or Gitea as Bitbucket
// in their last branch. checkPull relies on this list to keep other providers out, so a new
// provider needs its own branch in each of them before it is added here.
bool knownProvider(const Provider& p) {
  return p == fp::GitHub || p == fp::GitLab || p == fp::Gitea || p == fp::Bitbucket;
}

// What every operation on one pull request checks first.
base::Err checkPull(const Client& c, int64_t number) {
  if (auto err = c.checkSupported()) return err;
  if (number <= 0) return base::New("forge: pull request number is required");
  if (!knownProvider(c.provider())) return ErrUnsupportedHost;
  return nullptr;
}

// Only ever shortens, and keeps the order. n must not be negative: converted to an unsigned size
// it would be huge and nothing would be cut.
template <class T>
void keepFirst(std::vector<T>& items, int n) {
  if (items.size() > static_cast<std::size_t>(n)) items.resize(static_cast<std::size_t>(n));
}

}  // namespace

// ---- Detail ---------------------------------------------------------------------------

base::Result<PullRequestDetail> Client::Detail(const base::Context& ctx, const Remote& remote,
                                               int64_t number) const {
  // Runs before the path is built, so a bad number or an unsupported provider costs no request.
  TRY(checkPull(*this, number));
  const std::string path = pullPath(remote, number);
  PullRequest pr;
  PullRequestDetail out;
  std::string body;
  // GitHub and Gitea fill the same record type, but each has its own reader and its own rule for
  // the merge state.
  if (provider_ == fp::GitHub || provider_ == fp::Gitea) {
    githubPull pull;
    TRY(requestRecord(*this, ctx, "GET", path, std::nullopt, pull,
                      provider_ == fp::GitHub ? readGitHubPull : readGiteaPull));
    pr = fromGitHubPull(pull);
    body = pull.body;
    out.CreatedAt = pull.createdAt;
    out.MergeState = provider_ == fp::GitHub ? githubMergeState(pull) : giteaMergeState(pull);
  } else if (provider_ == fp::GitLab) {
    gitlabMergeRequest mr;
    TRY(requestRecord(*this, ctx, "GET", path, std::nullopt, mr, readGitLabMergeRequest));
    pr = fromGitLabMergeRequest(mr, false);
    body = mr.description;
    out.CreatedAt = mr.createdAt;
    out.MergeState = gitlabMergeState(mr);
  } else {
    bitbucketPull pull;
    TRY(requestRecord(*this, ctx, "GET", path, std::nullopt, pull, readBitbucketPull));
    pr = fromBitbucketPull(pull);
    body = pull.description;
    out.CreatedAt = pull.createdOn;
    out.MergeState = bitbucketMergeState(pull);
  }
  // The fields shared with PullRequest are copied one by one; a field added there does not reach
  // the detail until it gets a line here.
  out.Number = pr.Number;
  out.Title = pr.Title;
  out.Author = pr.Author;
  out.State = pr.State;
  out.Draft = pr.Draft;
  out.Source = pr.Source;
  out.Target = pr.Target;
  out.URL = pr.URL;
  out.HeadSHA = pr.HeadSHA;
  out.UpdatedAt = pr.UpdatedAt;
  out.Body = clampText(body, kMaxBodyChars);
  // Both lists describe what the client's provider offers, not what this pull request allows now,
  // so a blocked one carries them too.
  out.MergeMethods = SupportedMergeMethods();
  out.ReviewEvents = SupportedReviewEvents();
  return out;
}

// ---- Commits --------------------------------------------------------------------------

namespace {

// Serves Gitea as well, whose commit list is read with the same keys. Name and date come from the
// author inside "commit", while the hash sits one level higher.
void readGitHubCommit(Reader& r, Commit& out) {
  std::string message;
  r.Get("sha", out.SHA);
  Reader commit = r.Object("commit");
  commit.Get("message", message);
  Reader author = commit.Object("author");
  author.Get("name", out.Author);
  author.Get("date", out.CreatedAt);
  out.Title = commitSubject(message);
}

void readGitLabCommit(Reader& r, Commit& out) {
  std::string title;
  std::string message;
  r.Get("id", out.SHA);
  r.Get("title", title);
  r.Get("message", message);
  r.Get("author_name", out.Author);
  r.Get("created_at", out.CreatedAt);
  // GitLab sends a title of its own. Only a blank one falls back to the first line of the message.
  const std::string_view t = base::TrimSpace(title);
  out.Title = t.empty() ? commitSubject(message) : std::string(t);
}

void readBitbucketCommit(Reader& r, Commit& out) {
  std::string message;
  std::string displayName;
  std::string raw;
  r.Get("hash", out.SHA);
  r.Get("message", message);
  Reader author = r.Object("author");
  author.Object("user").Get("display_name", displayName);
  author.Get("raw", raw);
  r.Get("date", out.CreatedAt);
  out.Title = commitSubject(message);
  // A blank display name falls back to the name part of the raw author text.
  const std::string_view name = base::TrimSpace(displayName);
  out.Author = name.empty() ? bitbucketRawAuthor(raw) : std::string(name);
}

}  // namespace

base::Result<std::vector<Commit>> Client::Commits(const base::Context& ctx, const Remote& remote,
                                                  int64_t number) const {
  TRY(checkPull(*this, number));
  const std::string pull = pullPath(remote, number);
  std::vector<Commit> out;
  if (provider_ == fp::GitHub) {
    // A single page is asked for, as large as the limit; no further page is fetched for any
    // provider.
    TRY(requestList(*this, ctx, "GET", pull + fmt::format("/commits?per_page={}", kMaxCommits), out,
                    readGitHubCommit));
  } else if (provider_ == fp::Gitea) {
    TRY(requestList(*this, ctx, "GET", pull + fmt::format("/commits?limit={}&page=1", kMaxCommits),
                    out, readGitHubCommit));
  } else if (provider_ == fp::GitLab) {
    TRY(requestList(*this, ctx, "GET", pull + fmt::format("/commits?per_page={}", kMaxCommits), out,
                    readGitLabCommit));
  } else {
    // Bitbucket wraps the list in an object under "values", so the reply is read as one record and
    // the list is taken out of it.
    TRY(requestRecord(
        *this, ctx, "GET", pull + fmt::format("/commits?pagelen={}", kMaxCommits), std::nullopt,
        out, [](Reader& r, std::vector<Commit>& v) { r.List("values", v, readBitbucketCommit); }));
  }
  // The page size is only a request. A server that answers with 250 commits is still cut to the
  // limit here.
  keepFirst(out, kMaxCommits);
  return out;
}

// ---- Comments -------------------------------------------------------------------------

namespace {

// A comment as read, with whether the forge says to leave it out.
struct rawComment {
  Comment comment;
  // Stays false for GitHub and Gitea, whose readers do not set it.
  bool skip = false;
};

void readGitHubComment(Reader& r, rawComment& out) {
  std::string url;
  r.Object("user").Get("login", out.comment.Author);
  r.Get("body", out.comment.Body);
  r.Get("path", out.comment.Path);
  r.Get("html_url", url);
  r.Get("created_at", out.comment.CreatedAt);
  out.comment.URL = safeWebURL(url);
}

// Leaves the URL empty, because no link is read from a note. System notes are marked here and
// dropped later by Comments.
void readGitLabNote(Reader& r, rawComment& out) {
  std::string newPath;
  std::string oldPath;
  r.Get("system", out.skip);
  r.Object("author").Get("username", out.comment.Author);
  r.Get("body", out.comment.Body);
  Reader position = r.Object("position");
  position.Get("new_path", newPath);
  position.Get("old_path", oldPath);
  r.Get("created_at", out.comment.CreatedAt);
  // The old path is used only when the new one is empty.
  out.comment.Path = newPath.empty() ? oldPath : newPath;
}

// Reads no path, so a Gitea comment is never tied to a file.
void readGiteaComment(Reader& r, rawComment& out) {
  std::string url;
  r.Object("user").Get("login", out.comment.Author);
  r.Get("body", out.comment.Body);
  r.Get("html_url", url);
  r.Get("created_at", out.comment.CreatedAt);
  out.comment.URL = safeWebURL(url);
}

void readBitbucketComment(Reader& r, rawComment& out) {
  std::string url;
  r.Get("deleted", out.skip);
  r.Object("user").Get("display_name", out.comment.Author);
  r.Object("content").Get("raw", out.comment.Body);
  r.Object("inline").Get("path", out.comment.Path);
  r.Object("links").Object("html").Get("href", url);
  r.Get("created_on", out.comment.CreatedAt);
  out.comment.URL = safeWebURL(url);
}

}  // namespace

base::Result<std::vector<Comment>> Client::Comments(const base::Context& ctx, const Remote& remote,
                                                    int64_t number) const {
  TRY(checkPull(*this, number));
  const std::string pull = pullPath(remote, number);
  std::vector<rawComment> raw;
  if (provider_ == fp::GitHub) {
    // Oldest first: sorted by creation, ascending.
    TRY(requestList(
        *this, ctx, "GET",
        pull + fmt::format("/comments?per_page={}&sort=created&direction=asc", kMaxComments), raw,
        readGitHubComment));
  } else if (provider_ == fp::GitLab) {
    TRY(requestList(
        *this, ctx, "GET",
        pull + fmt::format("/notes?per_page={}&sort=asc&order_by=created_at", kMaxComments), raw,
        readGitLabNote));
  } else if (provider_ == fp::Gitea) {
    // Gitea's comments are asked for under "issues" with the pull request's number, so the path
    // starts from the repository and not from pullPath.
    TRY(requestList(
        *this, ctx, "GET",
        repoPath(remote) + fmt::format("/issues/{}/comments?limit={}", number, kMaxComments), raw,
        readGiteaComment));
  } else {
    TRY(requestRecord(
        *this, ctx, "GET", pull + fmt::format("/comments?pagelen={}&sort=created_on", kMaxComments),
        std::nullopt, raw,
        [](Reader& r, std::vector<rawComment>& v) { r.List("values", v, readBitbucketComment); }));
  }
  std::vector<Comment> out;
  // Skipped entries have already taken up room on the page: 50 notes with 20 system notes give 30
  // comments, and no more are fetched to fill the gap.
  for (auto& c : raw) {
    if (c.skip) continue;
    c.comment.Body = clampText(c.comment.Body, kMaxCommentChars);
    // Moves the comment out of raw, which is not used after this loop.
    out.push_back(std::move(c.comment));
  }
  keepFirst(out, kMaxComments);
  return out;
}

// ---- Merge ----------------------------------------------------------------------------

namespace {

// Holds what any of the four merge replies can say. Each provider's reader fills only its own
// fields and the rest keep their defaults, so a field may be used only in the branch whose reader
// sets it.
struct mergeReply {
  std::string state;
  bool merged = false;
  std::string sha, message;
  std::string mergeCommitSHA, squashCommitSHA;
  bool removeSourceBranch = false;
  std::string bitbucketMergeCommit;
};

// Whether a merge reply says merged: an empty state counts as merged.
bool stateMerged(const std::string& state) {
  const std::string s = normalizeState(state);
  return s.empty() || s == "merged";
}

}  // namespace

base::Result<MergeResult> Client::Merge(const base::Context& ctx, const Remote& remote,
                                        int64_t number, const MergeOptions& opts) const {
  TRY(checkPull(*this, number));
  // The match is exact, so "Squash" is refused although ParseMergeMethod would accept it. The
  // later branches rely on this check and do not look at the method's validity again.
  if (!SupportsMergeMethod(opts.Method)) {
    return base::Fail(withDetail(ErrMergeMethodUnsupported, opts.Method));
  }
  const std::string path = pullPath(remote, number) + "/merge";
  const std::string sha(base::TrimSpace(opts.SHA));
  MergeResult out;
  mergeReply reply;
  Json req = Json::object();
  if (provider_ == fp::GitHub) {
    base::json::Put(req, "merge_method", opts.Method);
    // An empty head commit is left out of the request altogether, not sent as an empty string.
    base::json::Put(req, "sha", sha, true);
    // Goes through requestRecord, so an empty reply is a decoding error for GitHub. The other
    // providers use requestMerge, where an empty reply passes as a merge.
    TRY(requestRecord(*this, ctx, "PUT", path, req, reply, [](Reader& r, mergeReply& v) {
      r.Get("merged", v.merged);
      r.Get("sha", v.sha);
      r.Get("message", v.message);
    }));
    out.Merged = reply.merged;
    out.SHA = reply.sha;
    out.Message = reply.message;
    // Here the branch goes in a separate step, after the merge is done. A failure there is stored
    // in BranchError and not returned, because the merge itself stands.
    if (out.Merged && opts.DeleteBranch) {
      out.BranchError = deleteGitHubBranch(ctx, remote, number, opts.Branch);
      out.BranchDeleted = !out.BranchError;
      out.BranchDeleteFailed = !out.BranchDeleted;
    }
    return out;
  }
  if (provider_ == fp::GitLab) {
    // A yes-or-no value is enough, since the check above lets only "merge" and "squash" through
    // for GitLab.
    base::json::Put(req, "squash", opts.Method == "squash");
    base::json::Put(req, "should_remove_source_branch", opts.DeleteBranch);
    base::json::Put(req, "sha", sha, true);
    TRY(requestMerge(*this, ctx, "PUT", path, req, reply, [](Reader& r, mergeReply& v) {
      r.Get("state", v.state);
      r.Get("merge_commit_sha", v.mergeCommitSHA);
      r.Get("squash_commit_sha", v.squashCommitSHA);
      r.Get("should_remove_source_branch", v.removeSourceBranch);
    }));
    // The merge commit is preferred. When it is blank, as after a squash without a merge commit,
    // the squash commit takes its place.
    const std::string_view merged = base::TrimSpace(reply.mergeCommitSHA);
    out.SHA = std::string(merged.empty() ? base::TrimSpace(reply.squashCommitSHA) : merged);
    out.Merged = stateMerged(reply.state);
    // An empty state counts as merged but says nothing about the branch, so both branch flags stay
    // false then.
    if (out.Merged && !normalizeState(reply.state).empty() && opts.DeleteBranch) {
      out.BranchDeleted = reply.removeSourceBranch;
      out.BranchDeleteFailed = !reply.removeSourceBranch;
    }
    return out;
  }
  if (provider_ == fp::Gitea) {
    base::json::Put(req, "Do", opts.Method);
    base::json::Put(req, "delete_branch_after_merge", opts.DeleteBranch);
    TRY(requestMerge(*this, ctx, "POST", path, req, reply, [](Reader& r, mergeReply& v) {
      r.Get("state", v.state);
      r.Get("merged", v.merged);
      r.Get("merge_commit_sha", v.mergeCommitSHA);
    }));
    // Either the state or the flag is enough, as a merged pull request may be named by the flag
    // alone.
    out.Merged = stateMerged(reply.state) || reply.merged;
    out.SHA = reply.mergeCommitSHA;
    // No word about the branch is read from the reply: the flag follows from the merge and from
    // what was asked.
    out.BranchDeleted = out.Merged && opts.DeleteBranch;
    return out;
  }
  // Every method but "squash" becomes "merge_commit". That fits because "rebase" was already
  // refused for Bitbucket above.
  base::json::Put(req, "merge_strategy",
                  std::string(opts.Method == "squash" ? "squash" : "merge_commit"));
  base::json::Put(req, "close_source_branch", opts.DeleteBranch);
  TRY(requestMerge(*this, ctx, "POST", path, req, reply, [](Reader& r, mergeReply& v) {
    r.Get("state", v.state);
    r.Object("merge_commit").Get("hash", v.bitbucketMergeCommit);
  }));
  out.Merged = stateMerged(reply.state);
  out.SHA = reply.bitbucketMergeCommit;
  out.BranchDeleted = out.Merged && opts.DeleteBranch;
  return out;
}

// Checks the name first, then the repository, and deletes last. A bad name therefore ends without
// a request, and a foreign branch after a single read.
base::Err Client::deleteGitHubBranch(const base::Context& ctx, const Remote& remote, int64_t number,
                                     std::string_view branch) const {
  const std::string_view name = base::TrimSpace(branch);
  if (name.empty()) return base::New("forge: source branch not deleted: its name is not known");
  // Each part becomes one path segment; a part that would step elsewhere in
  // the path is no branch name at all.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    // On the last part slash is npos. The length then becomes very large and substr stops at the
    // end of the name.
    const std::size_t slash = name.find('/', start);
    const std::string_view part = name.substr(start, slash - start);
    // An empty part covers a leading, doubled or trailing slash. After "feature/" start equals the
    // length, substr gives an empty view and the name is refused.
    if (part.empty() || part == "." || part == "..") {
      return base::New("forge: source branch not deleted: its name is not a branch path");
    }
    // Escaping part by part keeps the slashes as separators: "feat ure/a+b" becomes
    // "feat%20ure/a+b".
    parts.push_back(escapeSegment(part));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Only a branch of the base repository itself is ours to delete; a fork's
  // branch (or one whose repository is gone) is left alone.
  githubPull pull;
  TRY(requestRecord(*this, ctx, "GET", pullPath(remote, number), std::nullopt, pull,
                    readGitHubPull));
  // Both names are lower-cased, so "OctoCat/Hello-World" and "octocat/Hello-World" are the same
  // repository.
  const std::string head = base::ToLower(base::TrimSpace(pull.headRepoFullName));
  const std::string into = base::ToLower(base::TrimSpace(pull.baseRepoFullName));
  // The test for an empty head is needed on its own: with both names empty the comparison would
  // find them equal and go on to delete.
  if (head.empty() || head != into) {
    return base::New("forge: source branch not deleted: it belongs to another repository");
  }
  return requestNoReply(*this, ctx, "DELETE",
                        repoPath(remote) + "/git/refs/heads/" + base::Join(parts, "/"),
                        std::nullopt);
}

}  // namespace larkspire::forge
