#pragma once

// Pull requests on the forge that hosts a repository's remote: access
// tokens per host, listing, creating, reading, merging and reviewing.
// Tokens live in the credential store and are never handed back.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/forge.h"

namespace larkspire::service {

class ForgeAPI {
 public:
  virtual ~ForgeAPI() = default;

  // ---- Tokens and hosts ---------------------------------------------------
  virtual base::Err SetToken(std::string_view host, std::string_view token) = 0;
  virtual base::Err DeleteToken(std::string_view host) = 0;
  // Whether a token is stored for the host.
  virtual bool TokenStatus(std::string_view host) = 0;
  // The forge hosts of the repository's remotes.
  virtual base::Result<std::vector<model::ForgeHost>> Hosts(const base::Context& ctx,
                                                            std::string_view repoID) = 0;

  // ---- Listing and creation -----------------------------------------------
  // The first page.
  virtual base::Result<model::ForgePullRequests> ListPullRequests(const base::Context& ctx,
                                                                  std::string_view repoID) = 0;
  // page: from 1.
  virtual base::Result<model::ForgePullRequests> ListPullRequestsPage(const base::Context& ctx,
                                                                      std::string_view repoID,
                                                                      int64_t page) = 0;
  virtual base::Result<model::PullRequestChecks> PullRequestChecks(const base::Context& ctx,
                                                                   std::string_view repoID,
                                                                   int64_t number) = 0;
  virtual base::Result<model::PullRequest> CreatePullRequest(
      const base::Context& ctx, std::string_view repoID,
      const model::CreatePullRequestRequest& req) = 0;

  // ---- Detail, merge and review ---------------------------------------------
  virtual base::Result<model::PullRequestDetail> PullRequestDetail(const base::Context& ctx,
                                                                   std::string_view repoID,
                                                                   int64_t number) = 0;
  virtual base::Result<std::vector<model::PullRequestCommit>> PullRequestCommits(
      const base::Context& ctx, std::string_view repoID, int64_t number) = 0;
  virtual base::Result<std::vector<model::PullRequestComment>> PullRequestComments(
      const base::Context& ctx, std::string_view repoID, int64_t number) = 0;
  virtual base::Result<model::PullRequestMergeResult> MergePullRequest(
      const base::Context& ctx, std::string_view repoID,
      const model::MergePullRequestRequest& req) = 0;
  virtual base::Result<model::PullRequestReviewResult> SubmitPullRequestReview(
      const base::Context& ctx, std::string_view repoID,
      const model::PullRequestReviewRequest& req) = 0;
};

}  // namespace larkspire::service
