#pragma once

// The commit graph, commit detail and the reflog, checking out a past
// commit and undoing the last one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/history.h"

namespace larkspire::service {

class HistoryAPI {
 public:
  virtual ~HistoryAPI() = default;

  virtual base::Result<model::HistoryPage> History(const base::Context& ctx,
                                                   const model::HistoryRequest& req) = 0;
  virtual base::Result<model::CommitDetail> CommitDetail(const base::Context& ctx,
                                                         std::string_view id,
                                                         std::string_view revision) = 0;
  virtual base::Result<model::CommitDetail> CommitDetailWhitespace(const base::Context& ctx,
                                                                   std::string_view id,
                                                                   std::string_view revision,
                                                                   bool ignoreWhitespace) = 0;
  // The newest entries of HEAD's reflog, newest first.
  virtual base::Result<std::vector<model::ReflogEntry>> Reflog(const base::Context& ctx,
                                                               std::string_view id,
                                                               int64_t count) = 0;
  virtual base::Err CheckoutDetached(const base::Context& ctx, std::string_view id,
                                     std::string_view revision) = 0;
  // Moves the branch back one commit keeping its changes staged.
  virtual base::Err UndoCommit(const base::Context& ctx, std::string_view id) = 0;
};

}  // namespace larkspire::service
