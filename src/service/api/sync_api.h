#pragma once

// Fetch, pull and push, with the scan and approval every push passes.

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "model/push_safety.h"
#include "model/remote.h"
#include "model/sync.h"

namespace larkspire::service {

class SyncAPI {
 public:
  virtual ~SyncAPI() = default;

  // Scans what the push would publish; a clean report comes approved.
  virtual base::Result<model::PushPlan> PreparePush(const base::Context& ctx,
                                                    std::string_view repoID,
                                                    const model::PushTarget& target) = 0;
  virtual base::Result<model::PushPreflight> PushPreflight(const base::Context& ctx,
                                                           std::string_view repoID,
                                                           std::string_view remote,
                                                           std::string_view branch) = 0;

  // Rescans a reviewed plan and approves it when it is still what the user
  // saw and the confirmation covers its findings.
  virtual base::Result<model::PushApproval> ConfirmPush(const base::Context& ctx,
                                                        const model::PushPlan& plan,
                                                        const model::PushConfirm& confirm) = 0;
  virtual base::Err Fetch(const base::Context& ctx, const model::SyncRequest& req) = 0;
  virtual base::Err FetchTags(const base::Context& ctx, std::string_view id,
                              std::string_view remote) = 0;
  virtual base::Err PruneRemote(const base::Context& ctx, std::string_view id,
                                std::string_view remote) = 0;
  virtual base::Err Pull(const base::Context& ctx, const model::SyncRequest& req) = 0;
  virtual base::Err Push(const base::Context& ctx, const model::SyncRequest& req) = 0;
  virtual base::Err PushBranch(const base::Context& ctx, std::string_view id,
                               std::string_view remote, std::string_view branch,
                               const model::PushApproval& approval) = 0;
  virtual base::Err DeleteRemoteBranch(const base::Context& ctx, std::string_view id,
                                       std::string_view remote, std::string_view branch) = 0;
};

}  // namespace larkspire::service
