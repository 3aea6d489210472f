#pragma once

// Resolving conflicted files: their blocks, sides and index stages.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/conflict.h"

namespace larkspire::service {

class ConflictsAPI {
 public:
  virtual ~ConflictsAPI() = default;

  // Paths are relative to the work tree and stay inside it (links included);
  // a link as the file itself is refused. Writers replace the file atomically
  // with its permission bits and stage it once no block is left.
  virtual base::Result<std::string> ConflictFile(const base::Context& ctx, std::string_view id,
                                                 std::string_view path) = 0;
  virtual base::Result<std::vector<model::ConflictBlock>> ConflictBlocks(const base::Context& ctx,
                                                                         std::string_view id,
                                                                         std::string_view path) = 0;
  virtual base::Result<model::ConflictInfo> ConflictInfo(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view path) = 0;
  virtual base::Result<model::ConflictSides> ConflictSides(const base::Context& ctx,
                                                           std::string_view id,
                                                           std::string_view path) = 0;
  virtual base::Result<model::ConflictResult> SaveConflictFile(const base::Context& ctx,
                                                               std::string_view id,
                                                               std::string_view path,
                                                               std::string_view content) = 0;
  // choices: block id → "ours", "theirs", "both" or "base".
  virtual base::Result<model::ConflictResult> ApplyConflictChoices(
      const base::Context& ctx, std::string_view id, std::string_view path,
      const std::map<std::string, std::string>& choices) = 0;
  virtual base::Result<model::ConflictResult> ApplyConflictResult(const base::Context& ctx,
                                                                  std::string_view id,
                                                                  std::string_view path,
                                                                  std::string_view blockID,
                                                                  std::string_view text) = 0;
  virtual base::Err ResolveConflict(const base::Context& ctx, const model::ResolveRequest& req) = 0;
};

}  // namespace larkspire::service
