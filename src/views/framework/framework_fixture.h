#pragma once

// Puts the framework's state in place for tests, screens and benchmarks
// where the call that makes it in a running window brings more than the
// state: a batch's outcome without its toast and banner, a setting changed
// without saving it, background work counted without running any.

#include <optional>
#include <utility>
#include <vector>

#include "views/framework/framework_part.h"

namespace larkspire::views {

struct FrameworkFixture {
  // The outcome the batch report and the change list read, as a new one.
  static void putBatchOutcome(FrameworkPart& fw, std::optional<model::BatchOutcome> outcome) {
    fw.gitBatchOutcome_ = std::move(outcome);
    ++fw.gitBatchRevision_;
  }
  // The window's copy of the settings, to change one field in place.
  static config::Settings& settings(FrameworkPart& fw) { return fw.settings_; }
  // The recent repositories, to add to or reorder in place.
  static std::vector<model::RecentRepo>& recent(FrameworkPart& fw) { return fw.gitRecent_; }
  // The count of background tasks the window shows as busy.
  static void putBusy(FrameworkPart& fw, int32_t tasks) { fw.busy_ = tasks; }
};

}  // namespace larkspire::views
