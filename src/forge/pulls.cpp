/*
 * Fetches pull requests and their checks from GitHub, Gitea, GitLab and Bitbucket, opens new ones,
 * and maps the replies to records common to all four. A pull request reply is decoded by a read
 * function into a record shaped like the forge's own, which a from function then turns into a
 * PullRequest. Check results from each forge end in summarizeChecks, so one rule decides between
 * passing, pending and failing. Listing caps the page first and then looks up the checks of the
 * remaining entries on threads, except for GitLab, whose list entries already carry a pipeline.
 * ListPullRequestsPage, DefaultBranch, CreatePullRequest and Checks each call checkSupported
 * before anything else.
 */
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/strings.h"
#include "forge/internal.h"

namespace larkspire::forge {
namespace fp = model::forge_provider;

namespace internal {

// ---- Reply records ------------------------------------------------------------

void readGitHubPull(Reader& r, githubPull& out) {
  r.Get("number", out.number);
  r.Get("title", out.title);
  r.Get("body", out.body);
  r.Get("state", out.state);
  r.Get("draft", out.draft);
  r.Get("merged", out.merged);
  // true, false or null: read twice over opposite defaults, a value that
  // survives both is the forge's, else it sent null or nothing.
  bool ifFalse = false;
  bool ifTrue = true;
  r.Get("mergeable", ifFalse);
  r.Get("mergeable", ifTrue);
  // A sent false makes both false and a sent true makes both true. After null they still differ,
  // and mergeable keeps the empty value of a fresh record, which means the forge has not decided.
  if (ifFalse == ifTrue) out.mergeable = ifTrue;
  r.Get("mergeable_state", out.mergeableState);
  r.Get("html_url", out.htmlURL);
  r.Get("created_at", out.createdAt);
  r.Get("updated_at", out.updatedAt);
  r.Object("user").Get("login", out.userLogin);
  Reader head = r.Object("head");
  head.Get("ref", out.headRef);
  head.Get("sha", out.headSHA);
  head.Object("repo").Get("full_name", out.headRepoFullName);
  Reader base = r.Object("base");
  base.Get("ref", out.baseRef);
  base.Object("repo").Get("full_name", out.baseRepoFullName);
}

// Gitea uses GitHub's member names, so only the differences are handled here. readGitHubPull does
// not read merge_commit_sha, since on GitHub that member can name a mere test merge while the pull
// request is open.
void readGiteaPull(Reader& r, giteaPull& out) {
  readGitHubPull(r, out);
  out.mergeableState.clear();
  r.Get("merge_commit_sha", out.mergeCommitSHA);
}

void readGitLabPipeline(Reader& r, gitlabPipeline& out) {
  r.Get("id", out.id);
  r.Get("status", out.status);
  r.Get("web_url", out.webURL);
}

namespace {

// A pipeline member: none when it is null or missing.
void readPipeline(Reader& r, const char* key, std::optional<gitlabPipeline>& out) {
  // Reading into a blank record shows whether anything was sent: one field away from its default
  // is enough. Otherwise out is left as it was.
  gitlabPipeline p;
  Reader sub = r.Object(key);
  readGitLabPipeline(sub, p);
  if (p.id != 0 || !p.status.empty() || !p.webURL.empty()) out = p;
}

}  // namespace

// Both pipeline members are kept apart, because which one counts depends on whether the record
// came from a listing; fromGitLabMergeRequest makes that choice.
void readGitLabMergeRequest(Reader& r, gitlabMergeRequest& out) {
  r.Get("iid", out.iid);
  r.Get("title", out.title);
  r.Get("description", out.description);
  r.Get("state", out.state);
  r.Get("draft", out.draft);
  r.Get("work_in_progress", out.workInProgress);
  r.Get("source_branch", out.sourceBranch);
  r.Get("target_branch", out.targetBranch);
  r.Get("web_url", out.webURL);
  r.Get("sha", out.sha);
  r.Get("has_conflicts", out.hasConflicts);
  r.Get("merge_status", out.mergeStatus);
  r.Get("detailed_merge_status", out.detailedMergeStatus);
  r.Get("created_at", out.createdAt);
  r.Get("updated_at", out.updatedAt);
  r.Object("author").Get("username", out.authorUsername);
  readPipeline(r, "head_pipeline", out.headPipeline);
  readPipeline(r, "pipeline", out.pipeline);
}

// The names sit several objects deep, such as source, branch, name. Both names of the author are
// kept so that bitbucketAuthor can choose between them.
void readBitbucketPull(Reader& r, bitbucketPull& out) {
  r.Get("id", out.id);
  r.Get("title", out.title);
  r.Get("state", out.state);
  r.Get("draft", out.draft);
  r.Get("description", out.description);
  Reader author = r.Object("author");
  author.Get("display_name", out.authorDisplayName);
  author.Get("nickname", out.authorNickname);
  Reader source = r.Object("source");
  source.Object("branch").Get("name", out.sourceBranch);
  source.Object("commit").Get("hash", out.sourceCommit);
  r.Object("destination").Object("branch").Get("name", out.destinationBranch);
  r.Object("links").Object("html").Get("href", out.htmlHref);
  r.Object("merge_commit").Get("hash", out.mergeCommitHash);
  r.Get("created_on", out.createdOn);
  r.Get("updated_on", out.updatedOn);
}

// ---- Mapping ----------------------------------------------------------------------

PullRequest fromGitHubPull(const githubPull& p) {
  // Serves Gitea as well, whose record is the same type. Checks is not set here; enrichChecks
  // later fills it for entries whose Checks.State is still empty.
  PullRequest out;
  out.Number = p.number;
  out.Title = p.title;
  out.Author = p.userLogin;
  out.State = normalizeState(p.state);
  // A title that draftTitle recognises marks a draft even when the draft member is false.
  out.Draft = p.draft || draftTitle(p.title);
  out.Source = p.headRef;
  out.Target = p.baseRef;
  out.URL = safeWebURL(p.htmlURL);
  out.HeadSHA = p.headSHA;
  out.UpdatedAt = p.updatedAt;
  return out;
}

PullRequest fromGitLabMergeRequest(const gitlabMergeRequest& mr, bool listing) {
  PullRequest out;
  out.Number = mr.iid;
  out.Title = mr.title;
  out.Author = mr.authorUsername;
  out.State = normalizeState(mr.state);
  out.Draft = mr.draft || mr.workInProgress || draftTitle(mr.title);
  out.Source = mr.sourceBranch;
  out.Target = mr.targetBranch;
  out.URL = safeWebURL(mr.webURL);
  out.HeadSHA = mr.sha;
  out.UpdatedAt = mr.updatedAt;
  // In a listing, the pipeline member steps in when head_pipeline is absent; for a single merge
  // request only head_pipeline counts. Either way State ends up set, "none" if there is no
  // pipeline, which is why enrichChecks can pass over GitLab.
  out.Checks = gitlabPipelineChecks(listing && !mr.headPipeline ? mr.pipeline : mr.headPipeline);
  return out;
}

// Prefers the display name and falls back on the nickname when that is blank; with both blank the
// author is "".
std::string bitbucketAuthor(const bitbucketPull& p) {
  const std::string_view name = base::TrimSpace(p.authorDisplayName);
  if (!name.empty()) return std::string(name);
  return std::string(base::TrimSpace(p.authorNickname));
}

PullRequest fromBitbucketPull(const bitbucketPull& p) {
  PullRequest out;
  out.Number = p.id;
  out.Title = p.title;
  out.Author = bitbucketAuthor(p);
  out.State = normalizeState(p.state);
  out.Draft = p.draft || draftTitle(p.title);
  out.Source = p.sourceBranch;
  out.Target = p.destinationBranch;
  out.URL = safeWebURL(p.htmlHref);
  out.HeadSHA = p.sourceCommit;
  out.UpdatedAt = p.updatedOn;
  return out;
}

// ---- Checks -------------------------------------------------------------------------

Checks gitlabPipelineChecks(const std::optional<gitlabPipeline>& pipeline) {
  // A pipeline has a single word for its state, so it fills both Status and Conclusion. "success"
  // gives 1 passed of 1 and "passing"; "running" gives 0 of 1 and "pending".
  if (!pipeline || base::TrimSpace(pipeline->status).empty()) return Checks{"none", 0, 0, {}};
  return summarizeChecks({Check{fmt::format("Pipeline #{}", pipeline->id), pipeline->status,
                                pipeline->status, safeWebURL(pipeline->webURL)}});
}

// Judges the single entries and does not use the forge's own combined verdict, so these statuses
// follow the same rule as check runs and pipelines.
Checks summarizeCombined(const std::vector<combinedStatusEntry>& statuses) {
  if (statuses.empty()) return Checks{"none", 0, 0, {}};
  std::vector<Check> checks;
  checks.reserve(statuses.size());
  for (const auto& s : statuses) {
    checks.push_back(Check{s.context, s.status, s.status, safeWebURL(s.targetURL)});
  }
  return summarizeChecks(std::move(checks));
}

}  // namespace internal

using namespace internal;

// ---- Summaries ------------------------------------------------------------------------

std::string bitbucketStatusState(std::string_view state) {
  // Translates Bitbucket's words into those summarizeChecks knows: " inprogress " is trimmed,
  // upper-cased to "INPROGRESS" and becomes "in_progress". Another word is passed on in lower case
  // and counts as pending unless summarizeChecks lists it.
  const std::string_view t = base::TrimSpace(state);
  std::string upper(t);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  if (upper == "STOPPED") return "cancelled";
  if (upper == "INPROGRESS") return "in_progress";
  if (upper == "SUCCESSFUL") return "success";
  if (upper == "FAILED") return "failure";
  return base::ToLower(t);
}

Checks summarizeChecks(std::vector<Check> checks) {
  // Without this, an empty list would have neither a failure nor a pending check and would come
  // out as "passing".
  if (checks.empty()) return Checks{"none", 0, 0, {}};
  enum class Class { Passed, Failed, Pending };
  const auto in = [](const std::string& v, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), v) != words.end();
  };
  const auto classify = [&](const Check& check) {
    const std::string s = base::ToLower(base::TrimSpace(check.Status));
    const std::string c = base::ToLower(base::TrimSpace(check.Conclusion));
    // The status is tried on its own first, because commit statuses, pipelines and Bitbucket
    // states carry their result there. The conclusion is not consulted for them.
    if (in(s, {"passed", "success", "neutral", "skipped"})) return Class::Passed;
    if (in(s, {"error", "failed", "failure", "canceled", "cancelled", "timed-out", "timed_out"})) {
      return Class::Failed;
    }
    // A GitHub check run says "completed" however it ended, so its conclusion decides.
    if (s == "completed") {
      if (in(c, {"success", "neutral", "skipped"})) return Class::Passed;
      if (in(c, {"error", "stale", "failed", "failure", "canceled", "cancelled", "timed_out",
                 "action_required"})) {
        return Class::Failed;
      }
    }
    // Whatever is not recognised as an end counts as pending, for example "queued", "in_progress"
    // or an unknown word, so it can never make the whole look passed.
    return Class::Pending;
  };
  Checks out;
  bool failed = false;
  bool pending = false;
  for (const auto& check : checks) {
    switch (classify(check)) {
      case Class::Passed:
        ++out.Passed;
        break;
      case Class::Failed:
        failed = true;
        break;
      case Class::Pending:
        pending = true;
        break;
    }
  }
  // The size must be taken before checks is moved into Runs below.
  out.Total = static_cast<int64_t>(checks.size());
  // One failure outweighs pending checks, and one pending check outweighs passed ones: "success",
  // "queued" and "failed" together give Passed 1, Total 3 and "failing".
  out.State = failed ? "failing" : pending ? "pending" : "passing";
  out.Runs = std::move(checks);
  return out;
}

// ---- Listing ------------------------------------------------------------------------

namespace {

// One page as the forge sent it, before ListPullRequestsPage applies the overall cap.
struct ProviderPage {
  std::vector<PullRequest> items;
  bool hasMore = false;
};

// Each forge has its own names for the page size, the open state and the sort order, but all are
// asked for the most recently updated first. The page counts from 1, which the caller ensures.
base::Result<ProviderPage> fetchPage(const Client& c, const base::Context& ctx,
                                     const Remote& remote, int64_t page) {
  ProviderPage out;
  const std::string repo = c.repoPath(remote);
  const Provider& p = c.provider();
  if (p == fp::GitHub || p == fp::Gitea) {
    const std::string path =
        p == fp::GitHub
            ? repo +
                  fmt::format("/pulls?state=open&per_page={}&page={}&sort=updated&direction=desc",
                              kPageSize, page)
            : repo + fmt::format("/pulls?state=open&limit={}&page={}&sort=recentupdate", kPageSize,
                                 page);
    std::vector<githubPull> pulls;
    // The two readers can share one expression because giteaPull is an alias of githubPull, which
    // gives them the same function type.
    TRY(requestList(c, ctx, "GET", path, pulls, p == fp::GitHub ? readGitHubPull : readGiteaPull));
    for (const auto& pull : pulls) out.items.push_back(fromGitHubPull(pull));
    // The list carries no total, so a full page is taken to mean that more follow. A list that
    // ends exactly on a full page therefore promises one more, which comes back empty.
    out.hasMore = pulls.size() == kPageSize;
    return out;
  }
  if (p == fp::GitLab) {
    const std::string path =
        repo + fmt::format(
                   "/merge_requests?state=opened&per_page={}&page={}&order_by=updated_at&sort=desc",
                   kPageSize, page);
    std::vector<gitlabMergeRequest> mrs;
    TRY(requestList(c, ctx, "GET", path, mrs, readGitLabMergeRequest));
    for (const auto& mr : mrs) out.items.push_back(fromGitLabMergeRequest(mr, true));
    out.hasMore = mrs.size() == kPageSize;
    return out;
  }
  if (p == fp::Bitbucket) {
    const std::string path =
        repo + fmt::format("/pullrequests?state=OPEN&pagelen={}&page={}&sort=-updated_on",
                           kPageSize, page);
    // Bitbucket wraps the list in an object, hence requestRecord and not requestList. Its next
    // link settles whether more follow; it is only tested for being blank and not fetched, since
    // the pages are asked for by number.
    bitbucketPullPage reply;
    TRY(requestRecord(c, ctx, "GET", path, std::nullopt, reply,
                      [](Reader& r, bitbucketPullPage& v) {
                        r.List("values", v.values, readBitbucketPull);
                        r.Get("next", v.next);
                      }));
    for (const auto& pull : reply.values) out.items.push_back(fromBitbucketPull(pull));
    out.hasMore = !base::TrimSpace(reply.next).empty();
    return out;
  }
  return base::Fail(ErrUnsupportedHost);
}

}  // namespace

base::Result<PullRequestPage> Client::ListPullRequestsPage(const base::Context& ctx,
                                                           const Remote& remote,
                                                           int64_t page) const {
  TRY(checkSupported());
  // The corrected number is also the one reported back in Page.
  if (page < 1) page = 1;
  PullRequestPage out;
  out.Page = page;
  // What the cap leaves for this page: 100 in all, less the earlier pages.
  const int64_t remaining = kMaxListed + kPageSize - kPageSize * std::min<int64_t>(page, 1000);
  // If the page size were 30, page 1 would leave 100, page 4 would leave 10 and page 5 would leave
  // -20, so page 5 returns empty and capped without a request. Limiting page to 1000 above keeps
  // the product from overflowing for huge page numbers.
  if (remaining <= 0) {
    out.Capped = true;
    return out;
  }
  ProviderPage fetched = TRY(fetchPage(*this, ctx, remote, page));
  const int64_t total = static_cast<int64_t>(fetched.items.size());
  const int64_t keep = std::min(remaining, total);
  // Cut before the checks are looked up, so that no requests are spent on entries that will be
  // dropped.
  fetched.items.resize(static_cast<std::size_t>(keep));
  enrichChecks(ctx, remote, fetched.items);
  // Entries without a head commit, or whose lookup failed, still have an empty state. They show
  // "unknown", and the page itself succeeds.
  for (auto& item : fetched.items) {
    if (item.Checks.State.empty()) item.Checks.State = "unknown";
  }
  out.Items = std::move(fetched.items);
  // Capped means this page itself lost entries. A page that fills the cap exactly is not capped
  // and may still report more; asking for the next one then gives the empty, capped page above.
  out.Capped = total > remaining;
  out.HasMore = out.Capped ? false : fetched.hasMore;
  return out;
}

// Looks up the checks of the entries in parallel, one thread per entry with at most kCheckLookups
// running at once. Each thread writes only to its own item, and the vector must not change size
// meanwhile, as the threads hold references into it.
void Client::enrichChecks(const base::Context& ctx, const Remote& remote,
                          std::vector<PullRequest>& items) const {
  if (provider_ == fp::GitLab) return;
  std::mutex mu;
  std::condition_variable cv;
  int busy = 0;
  std::vector<std::thread> workers;
  for (auto& item : items) {
    if (base::TrimSpace(item.HeadSHA).empty() || !item.Checks.State.empty()) continue;
    {
      // The slot is taken here, before the thread starts, and given back by the worker when it is
      // done. Counting inside the worker would let the loop start more threads than allowed.
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return busy < kCheckLookups; });
      ++busy;
    }
    workers.emplace_back([this, &ctx, &remote, &item, &mu, &cv, &busy] {
      auto checks = checksForSHA(ctx, remote, std::string(base::TrimSpace(item.HeadSHA)));
      // A failed lookup is dropped and leaves the item as it was, so one bad commit does not cost
      // the whole list.
      if (checks) item.Checks = std::move(*checks);
      {
        std::lock_guard lock(mu);
        --busy;
      }
      cv.notify_all();
    });
  }
  // Every worker must end before this returns, because they refer to mu, cv and busy on this stack
  // and to the caller's items.
  for (auto& w : workers) w.join();
}

// ---- Default branch and creation ------------------------------------------------------

base::Result<std::string> Client::DefaultBranch(const base::Context& ctx,
                                                const Remote& remote) const {
  TRY(checkSupported());
  std::string name;
  // Bitbucket names the branch in an object of its own, the others in a plain member of the
  // repository.
  if (provider_ == fp::Bitbucket) {
    TRY(requestRecord(*this, ctx, "GET", repoPath(remote), std::nullopt, name,
                      [](Reader& r, std::string& v) { r.Object("mainbranch").Get("name", v); }));
  } else {
    TRY(requestRecord(*this, ctx, "GET", repoPath(remote), std::nullopt, name,
                      [](Reader& r, std::string& v) { r.Get("default_branch", v); }));
  }
  // When the forge names no branch this is "" and not an error, so the caller has to check for it.
  return std::string(base::TrimSpace(name));
}

base::Result<PullRequest> Client::CreatePullRequest(const base::Context& ctx, const Remote& remote,
                                                    const CreateOptions& opts) const {
  TRY(checkSupported());
  const std::string title(base::TrimSpace(opts.Title));
  const std::string body(base::TrimSpace(opts.Body));
  const std::string source(base::TrimSpace(opts.Source));
  const std::string target(base::TrimSpace(opts.Target));
  // Tested after trimming, so a title of spaces counts as missing. The body may be empty.
  if (title.empty() || source.empty() || target.empty()) {
    return base::Fail(base::New("forge: title, source and target are required"));
  }
  // Refused before anything is sent; otherwise the pull request would be opened as an ordinary
  // one.
  if (opts.Draft && !SupportsDraft()) return base::Fail(ErrDraftUnsupported);
  const std::string repo = repoPath(remote);
  Json req = Json::object();
  if (provider_ == fp::GitHub || provider_ == fp::Gitea) {
    base::json::Put(req, "title", title);
    base::json::Put(req, "body", body, true);
    base::json::Put(req, "head", source);
    base::json::Put(req, "base", target);
    base::json::Put(req, "draft", opts.Draft, true);
    githubPull reply;
    TRY(requestRecord(*this, ctx, "POST", repo + "/pulls", req, reply,
                      provider_ == fp::GitHub ? readGitHubPull : readGiteaPull));
    return fromGitHubPull(reply);
  }
  if (provider_ == fp::GitLab) {
    // GitLab marks a draft by a prefix in the title, so the request needs no draft member of its
    // own.
    base::json::Put(req, "title", opts.Draft ? draftPrefixedTitle(title) : title);
    base::json::Put(req, "description", body, true);
    base::json::Put(req, "source_branch", source);
    base::json::Put(req, "target_branch", target);
    gitlabMergeRequest reply;
    TRY(requestRecord(*this, ctx, "POST", repo + "/merge_requests", req, reply,
                      readGitLabMergeRequest));
    return fromGitLabMergeRequest(reply, false);
  }
  if (provider_ == fp::Bitbucket) {
    base::json::Put(req, "title", title);
    base::json::Put(req, "description", body, true);
    // Each inner pair of braces makes an object with one member, giving {"branch": {"name":
    // "main"}} for a source of "main".
    req["source"] = Json{{"branch", Json{{"name", source}}}};
    req["destination"] = Json{{"branch", Json{{"name", target}}}};
    bitbucketPull reply;
    TRY(requestRecord(*this, ctx, "POST", repo + "/pullrequests", req, reply, readBitbucketPull));
    return fromBitbucketPull(reply);
  }
  return base::Fail(ErrUnsupportedHost);
}

// ---- Checks ------------------------------------------------------------------------------

base::Result<forge::Checks> Client::Checks(const base::Context& ctx, const Remote& remote,
                                           int64_t number) const {
  TRY(checkSupported());
  if (number <= 0) return base::Fail(base::New("forge: pull request number is required"));
  // GitLab lists pipelines by merge request number, in one request. The other forges file checks
  // under a commit, so the head commit has to be fetched first.
  if (provider_ == fp::GitLab) return gitlabChecks(ctx, remote, number);
  const std::string sha = TRY(pullRequestSHA(ctx, remote, number));
  return checksForSHA(ctx, remote, sha);
}

base::Result<std::string> Client::pullRequestSHA(const base::Context& ctx, const Remote& remote,
                                                 int64_t number) const {
  std::string head;
  if (provider_ == fp::Bitbucket) {
    bitbucketPull pull;
    TRY(requestRecord(*this, ctx, "GET", pullPath(remote, number), std::nullopt, pull,
                      readBitbucketPull));
    head = std::string(base::TrimSpace(pull.sourceCommit));
  } else {
    // Gitea's reply is read with the GitHub reader too, which is enough because only the head
    // commit is used.
    githubPull pull;
    TRY(requestRecord(*this, ctx, "GET", pullPath(remote, number), std::nullopt, pull,
                      readGitHubPull));
    head = std::string(base::TrimSpace(pull.headSHA));
  }
  // A blank commit would produce a path with an empty segment, so it is reported here instead.
  if (head.empty())
    return base::Fail(base::Errorf("forge: pull request {} has no head commit", number));
  return head;
}

base::Result<forge::Checks> Client::checksForSHA(const base::Context& ctx, const Remote& remote,
                                                 const std::string& sha) const {
  // Escaped because the commit becomes one segment of the request path.
  const std::string commit = escapeSegment(sha);
  const std::string repo = repoPath(remote);
  const auto readStatuses = [](Reader& r, std::vector<combinedStatusEntry>& v) {
    r.List("statuses", v, [](Reader& e, combinedStatusEntry& s) {
      e.Get("status", s.status);
      // GitHub names the state of one status "state"; Gitea "status".
      if (s.status.empty()) e.Get("state", s.status);
      e.Get("context", s.context);
      e.Get("target_url", s.targetURL);
    });
  };
  if (provider_ == fp::GitHub) {
    std::vector<Check> runs;
    TRY(requestRecord(
        *this, ctx, "GET",
        repo + "/commits/" + commit + fmt::format("/check-runs?per_page={}", kMaxCheckRuns),
        std::nullopt, runs, [](Reader& r, std::vector<Check>& v) {
          r.List("check_runs", v, [](Reader& e, Check& check) {
            std::string html;
            std::string details;
            e.Get("name", check.Name);
            e.Get("status", check.Status);
            e.Get("conclusion", check.Conclusion);
            e.Get("html_url", html);
            e.Get("details_url", details);
            check.URL = safeWebURL(html.empty() ? details : html);
          });
        }));
    // GitHub keeps check runs and commit statuses apart. Any check run settles the result and the
    // statuses are not asked for; only with none does the code go on to the status request that
    // Gitea uses as well.
    if (!runs.empty()) return summarizeChecks(std::move(runs));
  }
  if (provider_ == fp::GitHub || provider_ == fp::Gitea) {
    std::vector<combinedStatusEntry> statuses;
    TRY(requestRecord(*this, ctx, "GET", repo + "/commits/" + commit + "/status", std::nullopt,
                      statuses, readStatuses));
    return summarizeCombined(statuses);
  }
  if (provider_ == fp::Bitbucket) {
    std::vector<Check> checks;
    TRY(requestRecord(
        *this, ctx, "GET",
        repo + "/commit/" + commit + fmt::format("/statuses?pagelen={}", kMaxCheckRuns),
        std::nullopt, checks, [](Reader& r, std::vector<Check>& v) {
          r.List("values", v, [](Reader& e, Check& check) {
            std::string key;
            std::string name;
            std::string state;
            std::string url;
            e.Get("key", key);
            e.Get("name", name);
            e.Get("state", state);
            e.Get("url", url);
            const std::string_view n = base::TrimSpace(name);
            // The name is optional in practice, so the key stands in when it is blank.
            check.Name = std::string(n.empty() ? base::TrimSpace(key) : n);
            check.Status = bitbucketStatusState(state);
            // Bitbucket has one word for the state and no separate conclusion.
            check.Conclusion = check.Status;
            check.URL = safeWebURL(url);
          });
        }));
    return summarizeChecks(std::move(checks));
  }
  return base::Fail(ErrUnsupportedHost);
}

base::Result<forge::Checks> Client::gitlabChecks(const base::Context& ctx, const Remote& remote,
                                                 int64_t number) const {
  // Each pipeline in the reply counts as one check, so Total can be above 1 here, whereas a list
  // entry is summed up from a single pipeline. No pipelines at all gives "none".
  std::vector<gitlabPipeline> pipelines;
  TRY(requestList(*this, ctx, "GET",
                  repoPath(remote) + fmt::format("/merge_requests/{}/pipelines", number), pipelines,
                  readGitLabPipeline));
  std::vector<Check> checks;
  for (const auto& p : pipelines) {
    checks.push_back(
        Check{fmt::format("Pipeline #{}", p.id), p.status, p.status, safeWebURL(p.webURL)});
  }
  return summarizeChecks(std::move(checks));
}

}  // namespace larkspire::forge
