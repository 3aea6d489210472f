#pragma once

// The window's forge service: pull requests on the forge that hosts a
// repository's remote. It keeps no state that changes: every call finds the
// forge afresh from the repository's remotes and the user's provider
// overrides, reads the host's access token from the credential store, builds
// a new forge client under its own 20-second deadline, and turns a failure
// into one of the forge error codes. Tokens live in the credential store
// under "forge." and the host; they never reach a settings file, a log line
// or an error text.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apperr/codes.h"
#include "base/context.h"
#include "base/error.h"
#include "forge/client.h"
#include "forge/http.h"
#include "forge/remote.h"
#include "logging/slog.h"
#include "platform/secrets.h"
#include "service/api/forge_api.h"
#include "service/api/git_api.h"

namespace larkspire::service {

// The credential store as the forge service sees it.
using ForgeSecrets = platform::Secrets;

// The host (trimmed, without one trailing '.', lower case).
std::string normalizeForgeHost(std::string_view host);
// Whether a normalised host can name a token: not empty, no '/', '\', blank,
// tab, carriage return or line feed.
bool validForgeHost(std::string_view host);

// The repository's forge for one call: the parsed remote with the provider in
// use, and the host's token.
struct ForgeTarget {
  forge::Remote Remote;
  std::string Token;
};

// One call's own deadline below the caller's context; ended when it goes.
struct ForgeCall {
  base::Context ctx;
  base::CancelFunc cancel;

  ForgeCall(base::Context c, base::CancelFunc f) : ctx(std::move(c)), cancel(std::move(f)) {}
  ForgeCall(const ForgeCall&) = delete;
  ForgeCall& operator=(const ForgeCall&) = delete;
  ~ForgeCall() {
    if (cancel) cancel();
  }
};

class Forge : public ForgeAPI {
 public:
  // The table host → provider word of the user's settings.
  using OverridesFunc = std::function<std::map<std::string, std::string>()>;
  // The API root of a host and provider; "" for the provider's own.
  using BaseURLFunc = std::function<std::string(std::string_view host, std::string_view provider)>;

  static constexpr std::chrono::seconds kTimeout{20};
  static constexpr std::string_view kUserAgent = "Larkspire";

  // git, secrets may be null (no Git service, no credential store); logger
  // may be empty.
  Forge(std::shared_ptr<GitAPI> git, std::shared_ptr<ForgeSecrets> secrets,
        logging::SLogger logger);

  // Replaces the override hook; set while the window's services are built.
  void SetProviderOverrides(OverridesFunc hook);
  // Points the clients at another API root; unset in the application.
  void SetBaseURL(BaseURLFunc hook);
  // The deadline of one call; 20 seconds unless set while building.
  void SetTimeout(std::chrono::milliseconds timeout);

  // ---- ForgeAPI: tokens and hosts ----------------------------------------------
  base::Err SetToken(std::string_view host, std::string_view token) override;
  base::Err DeleteToken(std::string_view host) override;
  bool TokenStatus(std::string_view host) override;
  base::Result<std::vector<model::ForgeHost>> Hosts(const base::Context& ctx,
                                                    std::string_view repoID) override;

  // ---- ForgeAPI: listing, checks and creation -----------------------------------
  base::Result<model::ForgePullRequests> ListPullRequests(const base::Context& ctx,
                                                          std::string_view repoID) override;
  base::Result<model::ForgePullRequests> ListPullRequestsPage(const base::Context& ctx,
                                                              std::string_view repoID,
                                                              int64_t page) override;
  base::Result<model::PullRequestChecks> PullRequestChecks(const base::Context& ctx,
                                                           std::string_view repoID,
                                                           int64_t number) override;
  base::Result<model::PullRequest> CreatePullRequest(
      const base::Context& ctx, std::string_view repoID,
      const model::CreatePullRequestRequest& req) override;

  // ---- ForgeAPI: detail, merge and review -----------------------------------------
  base::Result<model::PullRequestDetail> PullRequestDetail(const base::Context& ctx,
                                                           std::string_view repoID,
                                                           int64_t number) override;
  base::Result<std::vector<model::PullRequestCommit>> PullRequestCommits(const base::Context& ctx,
                                                                         std::string_view repoID,
                                                                         int64_t number) override;
  base::Result<std::vector<model::PullRequestComment>> PullRequestComments(const base::Context& ctx,
                                                                           std::string_view repoID,
                                                                           int64_t number) override;
  base::Result<model::PullRequestMergeResult> MergePullRequest(
      const base::Context& ctx, std::string_view repoID,
      const model::MergePullRequestRequest& req) override;
  base::Result<model::PullRequestReviewResult> SubmitPullRequestReview(
      const base::Context& ctx, std::string_view repoID,
      const model::PullRequestReviewRequest& req) override;

  // ---- The common core of the operations ---------------------------------------------
  // The stored token of a normalised host, trimmed; empty when none is
  // stored. A store that cannot be read fails with a CredentialStoreFailure.
  base::Result<std::string> token(std::string_view host) const;
  // The provider the user set for the host, and whether there is one.
  std::pair<forge::Provider, bool> overrideProvider(std::string_view host) const;
  // The remote to talk to: the current branch's upstream remote, else
  // "origin", else the first. remotes must not be empty.
  const model::Remote& preferredRemote(const base::Context& ctx, std::string_view repoID,
                                       const std::vector<model::Remote>& remotes) const;
  base::Result<std::string> currentBranch(const base::Context& ctx, std::string_view repoID) const;
  // The forge, provider and token of the repository; sends nothing.
  base::Result<ForgeTarget> target(const base::Context& ctx, std::string_view repoID) const;
  forge::Client client(const ForgeTarget& t) const;
  // The coded error of a failed forge request, logged once.
  base::Err failure(std::string_view op, const ForgeTarget& t, const base::Err& cause) const;
  base::Err report(std::string_view op, const ForgeTarget& t, const apperr::Code& code,
                   const base::Err& cause) const;
  // The coded error of a failed merge (or its preflight read): a conflict, a
  // method not offered or a blocked pull request keep their own codes, and so
  // does a merge answered 405 or 409; anything else as failure().
  base::Err mergeFailure(std::string_view op, const ForgeTarget& t, const base::Err& cause) const;
  // The coded error of a failed review (or its preflight read): an action not
  // offered, a missing or too long body and a pull request that is not open
  // keep their own codes; anything else as failure().
  base::Err reviewFailure(std::string_view op, const ForgeTarget& t, const base::Err& cause) const;
  // The call's own deadline below the caller's context.
  ForgeCall callContext(const base::Context& ctx) const;

 private:
  base::Result<model::ForgePullRequests> listPullRequests(const base::Context& ctx,
                                                          std::string_view repoID, int64_t page);

  std::shared_ptr<GitAPI> git_;
  std::shared_ptr<ForgeSecrets> secrets_;
  logging::SLogger logger_;
  std::shared_ptr<const forge::HTTPClient> http_;
  std::chrono::milliseconds timeout_ = kTimeout;
  BaseURLFunc baseURL_;
  OverridesFunc providerOverride_;
};

// The window's forge service over its Git service, the credential store and
// the logger; the container then installs the override hook.
std::shared_ptr<Forge> NewForge(std::shared_ptr<GitAPI> git, std::shared_ptr<ForgeSecrets> secrets,
                                logging::SLogger logger);

// A pull request of the forge client as the screens see it.
model::PullRequest forgePullRequest(const forge::PullRequest& pr);

}  // namespace larkspire::service
