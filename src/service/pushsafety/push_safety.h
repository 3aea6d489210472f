#pragma once

// Push safety: the preflight scan of what a push would publish, the approvals
// that bind a reviewed scan to one push, and the gate every push passes.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"
#include "model/push_safety.h"
#include "model/remote.h"
#include "service/core/operation_group.h"
#include "service/pushsafety/push_gate.h"

namespace larkspire::service {

// A push target as resolved and the commit the push publishes (for "tags"
// the tag fingerprint).
struct ResolvedPush {
  model::PushTarget Target;
  std::string Head;
};

// One scan: the resolved target, its head and the report.
struct PushScan {
  model::PushTarget Target;
  std::string Head;
  model::PushPreflight Report;
};

// Resolves a target without scanning: kind, remote ("origin" when empty),
// branch or tag trimmed and checked, and the head commit.
base::Result<ResolvedPush> preflightResolveTarget(const base::Context& ctx,
                                                  const git::Runner& runner,
                                                  const model::PushTarget& target);

// The fingerprint (64 hex digits) of a report that approvals bind; empty only
// when the digest library fails, which must count as a mismatch.
std::string pushReportDigest(const model::PushPreflight& report);

// The approvals of one service: minted and checked with a key made from the
// system's random source on first use, which lives in memory only.
class PushApprovals {
 public:
  // A signed approval of level "clean" or "confirmed" for one repository,
  // resolved target, head and report; empty when the key cannot be made.
  std::string mintPushApproval(std::string_view repoID, const model::PushTarget& target,
                               std::string_view head, const model::PushPreflight& report,
                               std::string_view level);
  // Whether token is a fresh approval, signed by this service, for exactly
  // this repository, resolved target and head.
  bool verifyPushApproval(std::string_view token, std::string_view repoID,
                          const model::PushTarget& target, std::string_view head);
  base::Result<pushKey> pushApprovalKey();

 private:
  std::mutex mu_;
  pushKey key_{};
};

class PushSafety : public OperationGroup {
 public:
  PushSafety(const Env& env, std::shared_ptr<PushApprovals> approvals);

  // Resolves the target, scans what the push would publish and returns the
  // plan; a clean report comes with an approval of level "clean".
  base::Result<model::PushPlan> PreparePush(const base::Context& ctx, std::string_view repoID,
                                            const model::PushTarget& target);
  // The report alone of a "branch" push.
  base::Result<model::PushPreflight> PushPreflight(const base::Context& ctx,
                                                   std::string_view repoID, std::string_view remote,
                                                   std::string_view branch);
  // Rescans a reviewed plan and, when it is still what the user saw and the
  // confirmation covers its findings, returns an approval of level
  // "confirmed" ("clean" when the fresh scan found nothing).
  base::Result<model::PushApproval> ConfirmPush(const base::Context& ctx,
                                                const model::PushPlan& plan,
                                                const model::PushConfirm& confirm);

  // The gate every push passes before it takes the write lock: resolves the
  // target, then accepts a valid approval token for exactly that target and
  // head, or, without a token, a fresh scan that found nothing at all.
  // Returns the resolved target and the commit the push must publish.
  base::Result<ResolvedPush> pushGate(const base::Context& ctx, repoState& st,
                                      std::string_view repoID, const model::PushTarget& target,
                                      std::string_view token);
  // The whole scan for one open repository (what ConfirmPush and the gate
  // rerun). Reads only and takes no lock. Errors carry Op
  // "git.push.preflight"; on error nothing of the scan is returned.
  base::Result<PushScan> pushPreflightReport(const base::Context& ctx, repoState& st,
                                             const model::PushTarget& target);
  // The large-file threshold in bytes from the settings (10 MiB without).
  int64_t preflightLargeFileBytes() const;

  PushApprovals& approvals() { return *approvals_; }

 private:
  std::string mintPushApproval(std::string_view repoID, const model::PushTarget& target,
                               std::string_view head, const model::PushPreflight& report,
                               std::string_view level) {
    return approvals_->mintPushApproval(repoID, target, head, report, level);
  }
  bool verifyPushApproval(std::string_view token, std::string_view repoID,
                          const model::PushTarget& target, std::string_view head) {
    return approvals_->verifyPushApproval(token, repoID, target, head);
  }

  const std::shared_ptr<PushApprovals> approvals_;
};

}  // namespace larkspire::service
