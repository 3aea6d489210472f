#pragma once

// Puts the framework's state in place for tests, screens and benchmarks
// where the call that makes it in a running window brings more than the
// state: a batch's outcome without its toast and banner, a setting changed
// without saving it, background work counted without running any.

#include <optional>
#include <string>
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
  // The window's host, as another window or a stand-in takes its place.
  static void putHost(FrameworkPart& fw, Host* host) { fw.host_ = host; }
  // The window's services, to put a stand-in of one in place.
  static Services& services(FrameworkPart& fw) { return fw.services_; }
  // The window's copy of the catalogue, to change in place.
  static model::ProjectSnapshot& projSnap(FrameworkPart& fw) { return fw.projSnap_; }
  // A fetch, pull or push shown as running, without running one.
  static void putSync(FrameworkPart& fw, CancelFunc cancel, std::string op) {
    fw.syncCancel_ = std::move(cancel);
    fw.syncOp_ = std::move(op);
  }
  // A clone shown as running, without running one.
  static void putCloneBusy(FrameworkPart& fw, bool busy) { fw.cloneBusy_ = busy; }
  // The prompts' requests, channels, queues and clock, to put in place.
  static PromptState& prompts(FrameworkPart& fw) { return fw; }
  // The prompts shown or closed, without an asker.
  static void putPermissionOpen(FrameworkPart& fw, bool open) { fw.permissionOpen_ = open; }
  static void putMCPApprovalOpen(FrameworkPart& fw, bool open) { fw.mcpApprovalOpen_ = open; }
};

}  // namespace larkspire::views
