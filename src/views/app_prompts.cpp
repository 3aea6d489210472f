// The agent permission and automation approval prompts: askers on other
// threads post their request to the main thread and wait on a one-slot
// channel; everything that touches App runs on the main thread.

#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

namespace {

// The real clock behind the prompt timeouts. It is steady, so setting the system time neither
// shortens nor stretches a wait.
class SystemClock final : public PromptClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& ready) override {
    // The predicate overload goes back to sleep after a spurious wakeup and returns the last value
    // of ready, so a result that arrives right at the deadline still counts.
    return cv.wait_until(lock, deadline, ready);
  }
};

// Takes the entry whose channel is wait out of queue; false when none is.
template <class Pending, class Wait>
bool dropQueued(std::vector<Pending>& queue, const Wait& wait) {
  // Requests are told apart by their channel pointer, so two with identical contents stay
  // distinct.
  auto it = std::find_if(queue.begin(), queue.end(),
                         [&wait](const Pending& p) { return p.wait == wait; });
  if (it == queue.end()) return false;
  queue.erase(it);
  return true;
}

}  // namespace

PromptClock& systemPromptClock() {
  static SystemClock clock;
  return clock;
}

// Answers every asker still waiting, shown or queued, with an empty option or a refusal, so that
// none sleeps on until its timeout.
PromptState::~PromptState() {
  if (permissionWait) permissionWait->TrySend({});
  for (auto& p : permissionQueue) p.wait->TrySend({});
  if (mcpApprovalWait) mcpApprovalWait->TrySend(false);
  for (auto& p : mcpApprovalQueue) p.wait->TrySend(false);
}

std::string mcpActionLabel(std::string_view action) {
  if (action == model::mcp_action::GitFetch) return locales::SettingsMCPApprovalActionFetch();
  if (action == model::mcp_action::IndexStage) return locales::SettingsMCPApprovalActionStage();
  if (action == model::mcp_action::IndexUnstage) {
    return locales::SettingsMCPApprovalActionUnstage();
  }
  // An action without a catalogue text is shown by its raw name rather than left blank.
  return std::string(action);
}

std::string permissionKindLabel(std::string_view kind) {
  // The catalogue has no texts for the protocol's option kinds yet.
  if (kind == "allow_once") return "allow once";
  if (kind == "allow_always") return "allow always";
  if (kind == "reject_once") return "reject once";
  if (kind == "reject_always") return "reject always";
  return {};
}

base::Result<std::string> App::AskPermission(std::string title, std::string kind,
                                             std::vector<std::string> locations,
                                             std::vector<model::PermissionOption> options) {
  // Waiting here on the main thread would block the very thread that has to run the posted closure
  // and take the answer.
  if (std::this_thread::get_id() == mainThread) {
    return base::Fail(base::New("permission request asked on the main thread"));
  }
  auto wait = std::make_shared<OneSlot<std::string>>();
  // What the wait needs is copied into locals first, since the App may be gone by the time it
  // ends.
  std::weak_ptr<bool> live = alive;
  Host* h = host;
  PromptClock& clock = *promptClock;
  model::PermissionRequest req{std::move(title), std::move(kind), std::move(locations),
                               std::move(options)};
  if (!h) return base::Fail(base::New("permission request without a window"));
  h->OnMain([this, live, wait, req = std::move(req)]() mutable {
    // The closure may run after the App is destroyed, so this check comes before any use of a
    // member; the empty answer releases the asker.
    if (live.expired()) {
      wait->TrySend({});
      return;
    }
    // A dialog closed but not yet settled still has its channel set. Testing the open flag alone
    // would overwrite that channel and leave its asker without an answer.
    if (permissionOpen || permissionWait) {
      permissionQueue.push_back({std::move(req), wait});
      return;
    }
    permissionReq = std::move(req);
    permissionWait = wait;
    permissionOpen = true;
    refresh();
  });
  // Tests whether an answer came, not what it holds: an empty option is returned as a value, and
  // only a timeout becomes an error.
  if (auto id = wait->Receive(clock, kPermissionTimeout)) return *id;
  if (!live.expired()) {
    h->OnMain([this, live, wait] {
      if (live.expired()) return;
      // The request may have been shown, queued or answered since the timeout. If shown, it is
      // closed and the next one moves up; if queued, it is removed; if already answered, neither
      // branch changes anything.
      if (permissionWait == wait) {
        answerPermission({});
      } else {
        dropQueued(permissionQueue, wait);
      }
    });
  }
  return base::Fail(base::New("permission request timed out"));
}

void App::answerPermission(const std::string& optionID) {
  // Detaches the channel before the next request takes its place. With A shown and B and C queued,
  // the answer goes to A, B opens and C stays queued.
  auto wait = std::exchange(permissionWait, nullptr);
  permissionOpen = false;
  permissionReq = {};
  if (wait) wait->TrySend(optionID);
  if (!permissionQueue.empty()) {
    permissionPending next = std::move(permissionQueue.front());
    permissionQueue.erase(permissionQueue.begin());
    permissionReq = std::move(next.req);
    permissionWait = std::move(next.wait);
    permissionOpen = true;
  }
  refresh();
}

base::Result<bool> App::AskMCPApproval(std::string id, std::string action, std::string repoID,
                                       std::string path, std::string remote,
                                       std::string summary) {
  if (std::this_thread::get_id() == mainThread) {
    return base::Fail(base::New("approval request asked on the main thread"));
  }
  auto wait = std::make_shared<OneSlot<bool>>();
  std::weak_ptr<bool> live = alive;
  Host* h = host;
  PromptClock& clock = *promptClock;
  model::MCPApprovalRequest req{std::move(id),     std::move(action), std::move(repoID),
                                std::move(path),   std::move(remote), std::move(summary)};
  if (!h) return base::Fail(base::New("approval request without a window"));
  h->OnMain([this, live, wait, req = std::move(req)]() mutable {
    if (live.expired()) {
      wait->TrySend(false);
      return;
    }
    if (mcpApprovalOpen || mcpApprovalWait) {
      mcpApprovalQueue.push_back({std::move(req), wait});
      return;
    }
    mcpApprovalReq = std::move(req);
    mcpApprovalWait = wait;
    mcpApprovalOpen = true;
    refresh();
  });
  // A refusal is an answer too: false comes back as a value, while a timeout gives an error.
  if (auto approved = wait->Receive(clock, kMCPApprovalTimeout)) return *approved;
  if (!live.expired()) {
    h->OnMain([this, live, wait] {
      if (live.expired()) return;
      if (mcpApprovalWait == wait) {
        answerMCPApproval(false);
      } else {
        dropQueued(mcpApprovalQueue, wait);
      }
    });
  }
  return base::Fail(base::New("approval request timed out"));
}

void App::answerMCPApproval(bool approved) {
  auto wait = std::exchange(mcpApprovalWait, nullptr);
  mcpApprovalOpen = false;
  mcpApprovalReq = {};
  if (wait) wait->TrySend(approved);
  if (!mcpApprovalQueue.empty()) {
    mcpApprovalPending next = std::move(mcpApprovalQueue.front());
    mcpApprovalQueue.erase(mcpApprovalQueue.begin());
    mcpApprovalReq = std::move(next.req);
    mcpApprovalWait = std::move(next.wait);
    mcpApprovalOpen = true;
  }
  refresh();
}

// An open flag that is off while a channel remains means the dialog was closed without a choice,
// which counts as an empty option or a refusal. Answering also opens the next queued request.
void App::settlePrompts() {
  if (!permissionOpen && permissionWait) answerPermission({});
  if (!mcpApprovalOpen && mcpApprovalWait) answerMCPApproval(false);
}

}  // namespace larkspire::views
