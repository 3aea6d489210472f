// The agent permission and automation approval prompts: askers on other
// threads post their request to the main thread and wait on a one-slot
// channel; everything that touches the window runs on the main thread.

#include <string_view>
#include <utility>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {

namespace {

class SystemClock final : public PromptClock {
 public:
  TimePoint Now() override { return std::chrono::steady_clock::now(); }
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 TimePoint deadline, const std::function<bool()>& ready) override {
    return cv.wait_until(lock, deadline, ready);
  }
};

// Takes the entry whose channel is wait out of queue, if it is there.
template <class Pending, class Wait>
void dropQueued(std::vector<Pending>& queue, const Wait& wait) {
  std::erase_if(queue, [&wait](const Pending& p) { return p.wait == wait; });
}

// One kind of prompt: its fields in the framework and how its asker is told no.
template <class Req, class T>
struct Prompt {
  bool& open;
  Req& req;
  std::shared_ptr<OneSlot<T>>& wait;
  std::vector<promptPending<Req, T>>& queue;
  T refusal;              // rejected, denied
  std::string_view what;  // how errors name the request
};

}  // namespace

// The framework's fields of each kind of prompt.
struct PromptFields {
  static PromptState& of(FrameworkPart& a) { return a; }
  static Prompt<model::PermissionRequest, std::string> permission(FrameworkPart& a) {
    PromptState& p = a;
    return {a.permissionOpen_,   p.permissionReq, p.permissionWait, p.permissionQueue, {},
            "permission request"};
  }
  static Prompt<model::MCPApprovalRequest, bool> approval(FrameworkPart& a) {
    PromptState& p = a;
    return {a.mcpApprovalOpen_, p.mcpApprovalReq, p.mcpApprovalWait, p.mcpApprovalQueue, false,
            "approval request"};
  }
};

namespace {

Prompt<model::PermissionRequest, std::string> permissionPrompt(FrameworkPart& a) {
  return PromptFields::permission(a);
}
Prompt<model::MCPApprovalRequest, bool> approvalPrompt(FrameworkPart& a) {
  return PromptFields::approval(a);
}

// Main thread: shows the request, or queues it behind the shown one.
template <class Req, class T>
void showOrQueue(FrameworkPart& app, Prompt<Req, T> p, Req req, std::shared_ptr<OneSlot<T>> wait) {
  if (p.open || p.wait) {
    p.queue.push_back({std::move(req), std::move(wait)});
    return;
  }
  p.req = std::move(req);
  p.wait = std::move(wait);
  p.open = true;
  app.refresh();
}

// Main thread: answers the shown request and shows the oldest waiting one.
template <class Req, class T>
void answer(FrameworkPart& app, Prompt<Req, T> p, T value) {
  auto wait = std::exchange(p.wait, nullptr);
  p.open = false;
  p.req = {};
  if (wait) wait->TrySend(std::move(value));
  if (!p.queue.empty()) {
    auto next = std::move(p.queue.front());
    p.queue.erase(p.queue.begin());
    p.req = std::move(next.req);
    p.wait = std::move(next.wait);
    p.open = true;
  }
  app.refresh();
}

// Main thread: the asker of wait no longer waits for the user: its prompt
// closes (bringing the next one forward) or it leaves the queue, and it is
// woken with the refusal.
template <class Req, class T>
void withdraw(FrameworkPart& app, Prompt<Req, T> p, const std::shared_ptr<OneSlot<T>>& wait) {
  if (p.wait == wait) {
    answer(app, p, p.refusal);
  } else {
    dropQueued(p.queue, wait);
    wait->TrySend(p.refusal);
  }
}

// Asker's thread: posts the request and waits for its answer, the limit or
// the end of ctx. Touches no field of the window but what never changes after it
// was made.
template <class Req, class T>
base::Result<T> ask(FrameworkPart& app, Prompt<Req, T> (*prompt)(FrameworkPart&), Req req,
                    std::chrono::seconds limit, const base::Context& ctx) {
  const auto what = prompt(app).what;
  if (std::this_thread::get_id() == PromptFields::of(app).mainThread) {
    return base::Fail(base::Errorf("{} asked on the main thread", what));
  }
  Host* host = app.host();
  if (!host) return base::Fail(base::Errorf("{} without a window", what));
  auto wait = std::make_shared<OneSlot<T>>();
  const T refusal = prompt(app).refusal;
  std::weak_ptr<bool> live = app.alive();
  PromptClock& clock = *PromptFields::of(app).promptClock;
  host->OnMain([&app, prompt, live, wait, refusal, req = std::move(req)]() mutable {
    if (live.expired()) {
      wait->TrySend(refusal);
      return;
    }
    showOrQueue(app, prompt(app), std::move(req), wait);
  });
  auto withdrawOnMain = [&app, prompt, host, live, wait] {
    host->OnMain([&app, prompt, live, wait] {
      if (!live.expired()) withdraw(app, prompt(app), wait);
    });
  };
  base::Registration ended = ctx.OnDone(withdrawOnMain);
  auto got = wait->Receive(clock, limit);
  ended.Release();
  // Whatever the prompt answered, a request settled elsewhere has no answer.
  if (auto err = ctx.Err()) return base::Fail(base::Wrapf(err, "{} withdrawn", what));
  if (got) return std::move(*got);
  if (!live.expired()) withdrawOnMain();
  return base::Fail(base::Errorf("{} timed out", what));
}

}  // namespace

PromptClock& systemPromptClock() {
  static SystemClock clock;
  return clock;
}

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
  return std::string(action);
}

std::string mcpActionSummary(const model::MCPApprovalRequest& req) {
  namespace L = locales;
  if (req.Action == model::mcp_action::IndexStage)
    return L::SettingsMCPApprovalSummaryStage(req.Path);
  if (req.Action == model::mcp_action::IndexUnstage) {
    return L::SettingsMCPApprovalSummaryUnstage(req.Path);
  }
  if (req.Action == model::mcp_action::GitFetch) {
    if (base::TrimSpace(req.Remote).empty()) return L::SettingsMCPApprovalSummaryFetchAll();
    return L::SettingsMCPApprovalSummaryFetch(req.Remote);
  }
  return req.Summary;
}

std::string permissionKindLabel(std::string_view kind) {
  if (kind == "allow_once") return locales::WorkbenchPermissionKindAllowOnce();
  if (kind == "allow_always") return locales::WorkbenchPermissionKindAllowAlways();
  if (kind == "reject_once") return locales::WorkbenchPermissionKindRejectOnce();
  if (kind == "reject_always") return locales::WorkbenchPermissionKindRejectAlways();
  return {};
}

base::Result<std::string> FrameworkPart::AskPermission(
    const base::Context& ctx, std::string title, std::string kind,
    std::vector<std::string> locations, std::vector<model::PermissionOption> options) {
  return ask(*this, &permissionPrompt,
             model::PermissionRequest{std::move(title), std::move(kind), std::move(locations),
                                      std::move(options)},
             kPermissionTimeout, ctx);
}

void FrameworkPart::answerPermission(const std::string& optionID) {
  answer(*this, permissionPrompt(*this), optionID);
}

base::Result<bool> FrameworkPart::AskMCPApproval(const base::Context& ctx, std::string id,
                                                 std::string action, std::string repoID,
                                                 std::string path, std::string remote,
                                                 std::string summary) {
  return ask(*this, &approvalPrompt,
             model::MCPApprovalRequest{std::move(id), std::move(action), std::move(repoID),
                                       std::move(path), std::move(remote), std::move(summary)},
             kMCPApprovalTimeout, ctx);
}

void FrameworkPart::answerMCPApproval(bool approved) {
  answer(*this, approvalPrompt(*this), approved);
}

void FrameworkPart::settlePrompts() {
  if (!permissionOpen_ && permissionWait()) answerPermission({});
  if (!mcpApprovalOpen_ && mcpApprovalWait()) answerMCPApproval(false);
}

}  // namespace larkspire::views
