#pragma once

// Finding the commit that introduced a fault, by hand or by running a
// command on each candidate.

#include <functional>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "model/exchange.h"

namespace larkspire::service {

class BisectAPI {
 public:
  // Called with each output line, on the thread running the bisect.
  using BisectEventFunc = std::function<void(const model::BisectEvent&)>;

  virtual ~BisectAPI() = default;

  virtual base::Err StartBisect(const base::Context& ctx, std::string_view id,
                                std::string_view badRevision) = 0;
  // mark: "good", "bad" or "skip".
  virtual base::Err BisectMark(const base::Context& ctx, std::string_view id,
                               std::string_view mark) = 0;
  virtual base::Err BisectMarkRev(const base::Context& ctx, std::string_view id,
                                  std::string_view revision, std::string_view mark) = 0;

  // Bisects good..bad running command on every candidate. Once started, the
  // bisect stays in progress whatever the outcome, for the user to inspect
  // and then abort. A failed or cancelled run sets the result's Err and keeps
  // the counts it reached.
  virtual model::BisectRunResult BisectRun(const base::Context& ctx, std::string_view id,
                                           std::string_view good, std::string_view bad,
                                           std::string_view command,
                                           const BisectEventFunc& onEvent) = 0;
};

}  // namespace larkspire::service
