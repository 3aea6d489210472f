#pragma once

// The forge web API client: one provider, one API root, one access token.
// Built afresh for every call the forge service serves; it keeps no cache,
// no login and no paging state, and may be used by several threads at once.
// Every exchange goes through request(): JSON in, JSON out, size caps on
// every reply, the token in a header only and never in any text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "forge/errors.h"
#include "forge/http.h"
#include "forge/pull_detail.h"
#include "forge/remote.h"

namespace larkspire::forge {

// One CI check of a commit.
struct Check {
  std::string Name;
  std::string Status;      // as the forge spelled it
  std::string Conclusion;  // as the forge spelled it
  std::string URL;         // http(s) only; empty else

  friend bool operator==(const Check&, const Check&) = default;
};

// The summary of a commit's checks.
struct Checks {
  std::string State;  // "passing", "pending", "failing", "none"; "unknown" in a listing
  int64_t Passed = 0;
  int64_t Total = 0;
  std::vector<Check> Runs;
};

// One pull request (a merge request on GitLab).
struct PullRequest {
  int64_t Number = 0;
  std::string Title;
  std::string Author;
  std::string State;  // normalizeState of the forge's word
  bool Draft = false;
  std::string Source;
  std::string Target;
  std::string URL;  // http(s) only; empty else
  std::string HeadSHA;
  base::Time UpdatedAt;
  forge::Checks Checks;
};

struct CreateOptions {
  std::string Title;
  std::string Body;
  std::string Source;
  std::string Target;
  bool Draft = false;
};

// One page of a listing.
struct PullRequestPage {
  std::vector<PullRequest> Items;
  int64_t Page = 1;  // the page actually used
  bool HasMore = false;
  bool Capped = false;
};

// The limits of the client.
inline constexpr std::size_t kMaxDecodeBytes = 4 << 20;
inline constexpr std::size_t kMaxDrainBytes = 1 << 20;
inline constexpr std::size_t kMaxErrorBytes = 4096;
inline constexpr int kPageSize = 30;
inline constexpr int kMaxListed = 100;
inline constexpr int kMaxCheckRuns = 100;
inline constexpr int kCheckLookups = 4;
inline constexpr std::string_view kDefaultUserAgent = "Larkspire";

class Client {
 public:
  // baseURL: trimmed of blanks and trailing '/'; when nothing is left, the
  // public API root of host and provider. http: shared with the caller; a
  // new one with the 20-second limit when null. userAgent: "Larkspire" when
  // blank.
  Client(Provider provider, std::string_view host, std::string_view baseURL, std::string token,
         std::shared_ptr<const HTTPClient> http, std::string_view userAgent);

  const Provider& provider() const { return provider_; }
  const std::string& baseURL() const { return baseURL_; }

  // ---- Capabilities -------------------------------------------------------
  bool SupportsDraft() const;
  std::vector<MergeMethod> SupportedMergeMethods() const;
  bool SupportsMergeMethod(std::string_view method) const;
  std::vector<ReviewEvent> SupportedReviewEvents() const;
  bool SupportsReviewEvent(std::string_view event) const;

  // ---- Listing, creation and checks -----------------------------------------
  // At most 30 a page and 100 in all; page 5 and later send nothing.
  base::Result<PullRequestPage> ListPullRequestsPage(const base::Context& ctx, const Remote& remote,
                                                     int64_t page) const;
  base::Result<std::string> DefaultBranch(const base::Context& ctx, const Remote& remote) const;
  base::Result<PullRequest> CreatePullRequest(const base::Context& ctx, const Remote& remote,
                                              const CreateOptions& opts) const;
  base::Result<forge::Checks> Checks(const base::Context& ctx, const Remote& remote,
                                     int64_t number) const;

  // ---- Detail, commits, comments, merge and reviews -------------------------
  base::Result<PullRequestDetail> Detail(const base::Context& ctx, const Remote& remote,
                                         int64_t number) const;
  // At most 100, in the forge's order.
  base::Result<std::vector<Commit>> Commits(const base::Context& ctx, const Remote& remote,
                                            int64_t number) const;
  // At most 50 of one page, system notes and deleted comments left out.
  base::Result<std::vector<Comment>> Comments(const base::Context& ctx, const Remote& remote,
                                              int64_t number) const;
  // A method the provider does not offer is refused before anything is sent.
  // A failed GitHub branch deletion is told in the result, never as an error.
  base::Result<MergeResult> Merge(const base::Context& ctx, const Remote& remote, int64_t number,
                                  const MergeOptions& opts) const;
  // Every check (event offered, body present when needed, at most 8000
  // characters) comes before any request; the body is sent trimmed.
  base::Result<ReviewResult> SubmitReview(const base::Context& ctx, const Remote& remote,
                                          int64_t number, std::string_view event,
                                          std::string_view body) const;
  // Deletes the source branch of a merged GitHub pull request, only when it
  // lives in the base repository (not a fork) and has a name that is one
  // branch path; otherwise nothing is deleted and the error says why.
  base::Err deleteGitHubBranch(const base::Context& ctx, const Remote& remote, int64_t number,
                               std::string_view branch) const;

  // ---- The exchange (for the operations of this package) -------------------
  base::Err checkSupported() const;
  std::string repoPath(const Remote& remote) const;
  std::string pullPath(const Remote& remote, int64_t number) const;
  // Sends method and path (below the API root) with body, a JSON text, or
  // none. With reply, at most 4 MiB of a 2xx body are kept there for the
  // caller to decode; without, up to 1 MiB of it is drained. A reply of
  // another status is an HTTPError; no reply at all a TransportError.
  base::Err request(const base::Context& ctx, std::string_view method, const std::string& path,
                    const std::string* body, std::string* reply) const;
  void authorize(HTTPRequest& req) const;
  std::string redact(std::string_view text) const;

  // Fills the checks of the listed items that have a head commit and no
  // checks yet, at most 4 lookups at once; a failed or cancelled lookup
  // leaves its item without checks. Returns once every lookup has ended.
  void enrichChecks(const base::Context& ctx, const Remote& remote,
                    std::vector<PullRequest>& items) const;
  base::Result<std::string> pullRequestSHA(const base::Context& ctx, const Remote& remote,
                                           int64_t number) const;
  base::Result<forge::Checks> checksForSHA(const base::Context& ctx, const Remote& remote,
                                           const std::string& sha) const;
  base::Result<forge::Checks> gitlabChecks(const base::Context& ctx, const Remote& remote,
                                           int64_t number) const;

 private:
  Provider provider_;
  std::string baseURL_;
  std::string token_;
  std::shared_ptr<const HTTPClient> http_;
  std::string userAgent_;
};

// NewClient as a value: the same arguments as the constructor.
Client NewClient(Provider provider, std::string_view host, std::string_view baseURL,
                 std::string token, std::shared_ptr<const HTTPClient> http = nullptr,
                 std::string_view userAgent = {});

// ---- Normalisers ------------------------------------------------------------
// Trimmed, lower case, "opened" read as "open".
std::string normalizeState(std::string_view state);
// Whether a title marks a draft: "draft:", "wip:" or "[wip]" first, any case.
bool draftTitle(std::string_view title);
// The trimmed title, with "Draft: " in front unless it already marks a draft.
std::string draftPrefixedTitle(std::string_view title);
// The trimmed link when it is http(s), else "".
std::string safeWebURL(std::string_view link);
// Whether a reply says the rate limit was hit (429, or 403 with no requests
// remaining).
bool rateLimited(int status, std::string_view remaining, std::string_view remainingIETF);
// Whether a token can go into a header: no control character.
bool ValidToken(std::string_view token);

// Summaries of checks.
Checks summarizeChecks(std::vector<Check> checks);
std::string bitbucketStatusState(std::string_view state);

}  // namespace larkspire::forge
