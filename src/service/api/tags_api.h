#pragma once

// Tags: creating, renaming, pushing, deleting and verifying them, and
// release notes since the last one.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/push_safety.h"
#include "model/tag.h"

namespace larkspire::service {

class TagsAPI {
 public:
  virtual ~TagsAPI() = default;

  // Every tag in git's order.
  virtual base::Result<std::vector<model::Tag>> Tags(const base::Context& ctx,
                                                     std::string_view id) = 0;
  // Creates a lightweight, annotated or signed tag, or deletes one.
  virtual base::Err Tag(const base::Context& ctx, const model::TagRequest& req) = 0;
  // Re-creates a tag under a new name on the same commit and deletes the old
  // one; an annotated tag keeps its message but not its signature.
  virtual base::Err RenameTag(const base::Context& ctx, std::string_view id, std::string_view from,
                              std::string_view to) = 0;
  // Pushes one tag to remote ("origin" when blank) once the push gate
  // accepts the approval.
  virtual base::Err PushTag(const base::Context& ctx, std::string_view id, std::string_view tag,
                            std::string_view remote, const model::PushApproval& approval) = 0;
  // Pushes every tag to remote once the push gate accepts the approval.
  virtual base::Err PushAllTags(const base::Context& ctx, std::string_view id,
                                std::string_view remote, const model::PushApproval& approval) = 0;
  // Deletes a tag on remote ("origin" when blank).
  virtual base::Err DeleteRemoteTag(const base::Context& ctx, std::string_view id,
                                    std::string_view tag, std::string_view remote) = 0;
  // The subjects of the commits since the tag before revision (HEAD when
  // blank), one "- <subject> (<short hash>)" line each; empty when none.
  virtual base::Result<std::string> ReleaseNotes(const base::Context& ctx, std::string_view id,
                                                 std::string_view revision) = 0;
  virtual base::Result<model::TagVerification> VerifyTag(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view tag) = 0;
};

}  // namespace larkspire::service
