#pragma once

// Patches, mailboxes, archives and file exports.

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "model/history.h"

namespace larkspire::service {

class PatchesAPI {
 public:
  virtual ~PatchesAPI() = default;

  // Exports write the chosen destination whole or not at all.
  virtual base::Err ExportCommitPatch(const base::Context& ctx, std::string_view id,
                                      std::string_view commit, std::string_view destination) = 0;
  virtual base::Result<std::string> CommitPatch(const base::Context& ctx, std::string_view id,
                                                std::string_view commit) = 0;
  // The patches of start through end, oldest first.
  virtual base::Result<std::string> CommitRangePatch(const base::Context& ctx, std::string_view id,
                                                     std::string_view start,
                                                     std::string_view end) = 0;
  // A ZIP archive of the commit's tree.
  virtual base::Err ExportCommitArchive(const base::Context& ctx, std::string_view id,
                                        std::string_view commit, std::string_view destination) = 0;
  virtual base::Err SaveCommitFile(const base::Context& ctx, std::string_view id,
                                   std::string_view commit, std::string_view path,
                                   std::string_view destination) = 0;
  virtual base::Result<model::CommitFilePreview> CommitFilePreview(const base::Context& ctx,
                                                                   std::string_view id,
                                                                   std::string_view commit,
                                                                   std::string_view path) = 0;
  // The uncommitted changes of path (all when blank) as a binary patch.
  virtual base::Err ExportWorktreePatch(const base::Context& ctx, std::string_view id,
                                        std::string_view path, std::string_view destination) = 0;
  // A patch that does not apply leaves the work tree and index unchanged.
  virtual base::Err ApplyPatch(const base::Context& ctx, std::string_view id,
                               std::string_view file) = 0;
  virtual base::Err ApplyPatchText(const base::Context& ctx, std::string_view id,
                                   std::string_view text) = 0;
  virtual base::Err ApplyMailbox(const base::Context& ctx, std::string_view id,
                                 std::string_view file) = 0;
};

}  // namespace larkspire::service
