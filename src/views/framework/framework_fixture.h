#pragma once

// Puts the framework's state in place for tests, screens and benchmarks
// where the call that makes it in a running window brings more than the
// state: a batch's outcome without its toast and banner.

#include <optional>
#include <utility>

#include "views/framework/framework_part.h"

namespace larkspire::views {

struct FrameworkFixture {
  // The outcome the batch report and the change list read, as a new one.
  static void putBatchOutcome(FrameworkPart& fw, std::optional<model::BatchOutcome> outcome) {
    fw.gitBatchOutcome_ = std::move(outcome);
    ++fw.gitBatchRevision_;
  }
};

}  // namespace larkspire::views
