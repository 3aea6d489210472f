// The permission and approval prompts, askers on threads of their own, time
// limits on a fake clock.

#include <gtest/gtest.h>

#include <future>

#include "views/framework/framework_fixture.h"
#include "views/framework/prompts_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

using namespace std::chrono_literals;

// Drives the window's two kinds of prompt, permission requests and approvals, from the asking side
// and the answering side together. An ask hands back a future, while the test answers, cancels a
// context, advances the clock or destroys the window, then checks both what the asker got and what
// is shown or queued. One request of a kind is shown at a time and the others wait behind it in
// arrival order. Expiry and cancellation are checked in the window after host.Drain(), whereas a
// direct answer shows the next request at once. The last test checks two label functions without a
// window.
class PromptsTest : public PromptsOn<BareWindow> {};

TEST_F(PromptsTest, PermissionRequestsWaitOldestFirstAndEachGetsItsAnswer) {
  auto a = askPermission("first", {{"o1", "Allow", "allow_once"}});
  auto b = askPermission("second");
  auto c = askPermission("third");
  ASSERT_TRUE(app->permissionOpen());
  EXPECT_EQ(app->permissionReq().Title, "first");
  // The shown request is not counted in the queue: three asked, one shown, two waiting.
  EXPECT_EQ(app->permissionQueue().size(), 2u);

  app->answerPermission("o1");
  EXPECT_EQ(a.get(), "o1");
  EXPECT_TRUE(app->permissionOpen());
  EXPECT_EQ(app->permissionReq().Title, "second");
  app->answerPermission("");  // Reject
  EXPECT_EQ(b.get(), "");
  EXPECT_EQ(app->permissionReq().Title, "third");
  app->answerPermission("x");
  EXPECT_EQ(c.get(), "x");
  EXPECT_FALSE(app->permissionOpen());
  // The last answer also resets the request and drops the wait slot, so nothing of the third
  // request lingers.
  EXPECT_EQ(app->permissionReq().Title, "");
  EXPECT_EQ(app->permissionWait(), nullptr);
}

TEST_F(PromptsTest, ApprovalsAreShownInArrivalOrder) {
  auto a = askApproval("a1");
  auto b = askApproval("a2", "index.stage");
  auto c = askApproval("a3");
  std::vector<std::string> shown;
  // Neighbours get different answers, so a reply handed to the next asker would show up below.
  for (bool answer : {true, false, true}) {
    ASSERT_TRUE(app->mcpApprovalOpen());
    shown.push_back(app->mcpApprovalReq().ID);
    app->answerMCPApproval(answer);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(a.get(), true);
  EXPECT_EQ(b.get(), false);
  EXPECT_EQ(c.get(), true);
  EXPECT_FALSE(app->mcpApprovalOpen());
  EXPECT_EQ(app->mcpApprovalReq().ID, "");
}

TEST_F(PromptsTest, TheShownApprovalTimesOutAndTheNextAppears) {
  auto a = askApproval("a1");
  clock.Advance(5s);
  auto b = askApproval("a2");
  // The limit runs from the asking, not from the showing: a1 has used 5 + 115 = 120 s here, a2
  // only 115 s.
  clock.Advance(115s);  // a1's 120 s are up
  auto got = a.get();
  // Expiry reaches the asker as an error, which keeps it distinct from an answer of false.
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().what(), std::string("approval request timed out"));
  host.Drain();
  ASSERT_TRUE(app->mcpApprovalOpen());
  EXPECT_EQ(app->mcpApprovalReq().ID, "a2");  // with its own remaining 5 s
  clock.Advance(5s);
  EXPECT_FALSE(b.get().has_value());
  host.Drain();
  EXPECT_FALSE(app->mcpApprovalOpen());
}

// The server settled the request (resolved by the client, expired, stopped):
// its prompt closes, or it leaves the queue, and its asker is told so.
TEST_F(PromptsTest, AnApprovalSettledElsewhereClosesOrLeavesTheQueue) {
  // Each request under test has its own context, so one can be cancelled while the others keep
  // waiting.
  auto [shownCtx, endShown] = base::WithCancel(base::Context::Background());
  auto [queuedCtx, endQueued] = base::WithCancel(base::Context::Background());
  auto shown = askApproval("a1", "git.fetch", shownCtx);
  auto queued = askApproval("a2", "git.fetch", queuedCtx);
  auto last = askApproval("a3");
  ASSERT_EQ(app->mcpApprovalQueue().size(), 2u);

  // The queued request goes first: the shown a1 must stay in place and only a3 may remain behind
  // it.
  endQueued();
  host.Drain();
  auto got = queued.get();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().what(), std::string("approval request withdrawn: context canceled"));
  EXPECT_EQ(app->mcpApprovalReq().ID, "a1");
  ASSERT_EQ(app->mcpApprovalQueue().size(), 1u);

  // With a2 already gone, closing a1 must bring up a3 rather than the withdrawn request.
  endShown();
  host.Drain();
  EXPECT_FALSE(shown.get().has_value());
  ASSERT_TRUE(app->mcpApprovalOpen());
  EXPECT_EQ(app->mcpApprovalReq().ID, "a3");
  EXPECT_TRUE(app->mcpApprovalQueue().empty());
  app->answerMCPApproval(true);
  EXPECT_EQ(last.get(), true);
}

// The agent's turn ended while its question was shown or waiting: the
// prompt closes (the next one shows) or the question leaves the queue, so no
// later click answers a turn that is over.
TEST_F(PromptsTest, APermissionWhoseTurnEndedClosesOrLeavesTheQueue) {
  auto [shownTurn, endShown] = base::WithCancel(base::Context::Background());
  auto [queuedTurn, endQueued] = base::WithCancel(base::Context::Background());
  auto shown = askPermission("shown", {{"a", "Allow", "allow_once"}}, shownTurn);
  auto queued = askPermission("queued", {}, queuedTurn);
  auto last = askPermission("last");
  ASSERT_EQ(app->permissionQueue().size(), 2u);

  // Cancelling the waiting question must not disturb the one on screen.
  endQueued();
  host.Drain();
  auto got = queued.get();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().what(), std::string("permission request withdrawn: context canceled"));
  EXPECT_EQ(app->permissionReq().Title, "shown");
  ASSERT_EQ(app->permissionQueue().size(), 1u);

  endShown();
  host.Drain();
  EXPECT_FALSE(shown.get().has_value());
  ASSERT_TRUE(app->permissionOpen());
  EXPECT_EQ(app->permissionReq().Title, "last");
  EXPECT_TRUE(app->permissionQueue().empty());
  // The question that moved up is still live: its asker gets this answer although both earlier
  // ones ended in errors.
  app->answerPermission("x");
  EXPECT_EQ(last.get(), "x");
}

TEST_F(PromptsTest, TheShownPermissionTimesOutAndCloses) {
  auto p = askPermission("p");
  clock.Advance(299s);
  // This wait is in real time while the fake clock stands at 299 s, one second short of the 300 s
  // limit, so the asker must still be blocked.
  EXPECT_EQ(p.wait_for(20ms), std::future_status::timeout);
  clock.Advance(1s);
  auto got = p.get();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().what(), std::string("permission request timed out"));
  host.Drain();
  EXPECT_FALSE(app->permissionOpen());
  EXPECT_EQ(app->permissionReq().Title, "");
}

TEST_F(PromptsTest, AQueuedRequestThatTimesOutLeavesTheQueueAtOnce) {
  // A prompt shown whose answer the test itself waits for.
  auto shownWait = std::make_shared<OneSlot<std::string>>();
  // The shown prompt is put in place by hand, with no asker and so no time limit of its own; a
  // request really asked would expire in the same clock step as the queued one.
  FrameworkFixture::prompts(*app).permissionReq.Title = "held";
  FrameworkFixture::prompts(*app).permissionWait = shownWait;
  FrameworkFixture::putPermissionOpen(*app, true);
  auto queued = askPermission("queued");
  auto approvalHeld = std::make_shared<OneSlot<bool>>();
  FrameworkFixture::prompts(*app).mcpApprovalWait = approvalHeld;
  FrameworkFixture::putMCPApprovalOpen(*app, true);
  auto approval = askApproval("queued");
  ASSERT_EQ(app->permissionQueue().size(), 1u);
  ASSERT_EQ(app->mcpApprovalQueue().size(), 1u);

  // One step passes both limits, 300 s for a permission and 120 s for an approval.
  clock.Advance(300s);
  EXPECT_FALSE(queued.get().has_value());
  EXPECT_FALSE(approval.get().has_value());
  host.Drain();
  EXPECT_TRUE(app->permissionQueue().empty());
  EXPECT_TRUE(app->mcpApprovalQueue().empty());
  // The shown ones stay; answering them shows nothing after.
  EXPECT_EQ(app->permissionReq().Title, "held");
  app->answerPermission("ok");
  app->answerMCPApproval(true);
  EXPECT_FALSE(app->permissionOpen());
  EXPECT_FALSE(app->mcpApprovalOpen());
  // The hand-made slots hold the answers, so the expiry of the queued requests did not detach the
  // shown prompts from their waits.
  EXPECT_TRUE(shownWait->Full());
  EXPECT_TRUE(approvalHeld->Full());
}

TEST_F(PromptsTest, ManyAskersAtOnceEachGetExactlyOneAnswer) {
  constexpr int kAskers = 12;
  std::vector<std::future<base::Result<std::string>>> perms;
  std::vector<std::future<base::Result<bool>>> approvals;
  for (int i = 0; i < kAskers; ++i) {
    std::string n = std::to_string(i);
    // The name is captured by value because the loop's string is gone before the thread may run.
    perms.push_back(std::async(std::launch::async, [this, n] {
      return app->AskPermission(base::Context::Background(), n, "", {}, {});
    }));
    approvals.push_back(std::async(std::launch::async, [this, n] {
      return app->AskMCPApproval(base::Context::Background(), n, "index.stage", "r", "f", "", "");
    }));
  }
  // The test is the main thread: answer whatever is shown until all asked.
  int answered = 0;
  // Ends only after 2 * 12 = 24 answers, so a request that never gets shown hangs the test here
  // instead of failing an expectation.
  while (answered < 2 * kAskers) {
    host.Drain();
    if (app->permissionOpen()) {
      // The answer is derived from the request itself, so a mix-up between askers is visible:
      // title "7" must come back as "id-7".
      app->answerPermission("id-" + app->permissionReq().Title);
      ++answered;
    }
    if (app->mcpApprovalOpen()) {
      // Even names are approved and odd ones refused: "4" gives true, "7" gives false.
      app->answerMCPApproval(std::stoi(app->mcpApprovalReq().ID) % 2 == 0);
      ++answered;
    }
    std::this_thread::yield();
  }
  for (int i = 0; i < kAskers; ++i) {
    EXPECT_EQ(perms[i].get(), "id-" + std::to_string(i));
    EXPECT_EQ(approvals[i].get(), i % 2 == 0);
  }
  host.Drain();
  EXPECT_FALSE(app->permissionOpen() || app->mcpApprovalOpen());
  EXPECT_TRUE(app->permissionQueue().empty() && app->mcpApprovalQueue().empty());
}

// The main thread is the one that gives the answers, so an ask that blocked it could never be
// answered. Both calls must return an error instead, and the drain afterwards shows that neither
// left a prompt behind.
TEST_F(PromptsTest, AskingOnTheMainThreadIsRefusedAtOnce) {
  auto p = app->AskPermission(base::Context::Background(), "t", "", {}, {});
  ASSERT_FALSE(p.has_value());
  EXPECT_NE(std::string(p.error().what()).find("main thread"), std::string::npos);
  auto a = app->AskMCPApproval(base::Context::Background(), "a", "git.fetch", "", "", "", "");
  ASSERT_FALSE(a.has_value());
  host.Drain();
  EXPECT_FALSE(app->permissionOpen() || app->mcpApprovalOpen());
}

TEST_F(PromptsTest, AClosedWindowReleasesItsAskers) {
  auto p = askPermission("p");
  auto q = askPermission("q");
  auto a = askApproval("a");
  // Destroying the window must come before the get() calls: nobody answers and the clock stands
  // still, so they would otherwise block. Shown and queued askers alike receive a plain refusal,
  // "" or false, not an error.
  app.reset();
  EXPECT_EQ(p.get(), "");
  EXPECT_EQ(q.get(), "");
  EXPECT_EQ(a.get(), false);
}

// Runs every input through both functions to pin their different fallbacks: an unknown action such
// as "repo.delete" is returned unchanged, while an unknown kind gives an empty label.
TEST(PromptTexts, ActionAndOptionKindLabels) {
  struct Case {
    const char* in;
    const char* action;
    const char* kind;
  };
  const Case cases[] = {
      {"git.fetch", "Fetch from a remote", ""},
      {"index.stage", "Stage a file", ""},
      {"index.unstage", "Unstage a file", ""},
      {"repo.delete", "repo.delete", ""},
      {"allow_once", "allow_once", "allow once"},
      {"allow_always", "allow_always", "allow always"},
      {"reject_once", "reject_once", "reject once"},
      {"reject_always", "reject_always", "reject always"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mcpActionLabel(c.in), c.action) << c.in;
    EXPECT_EQ(permissionKindLabel(c.in), c.kind) << c.in;
  }
}

}  // namespace
}  // namespace larkspire::views
