// The approval queue on a clock the test moves: requesting, resolving once,
// denial, expiry, stop, the settled table and its bound, the approver's
// thread and the log records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "mcp/handler.h"
#include "mcp/mcp_fixture.h"
#include "mcp/record_budget.h"
#include "testing/log_capture.h"
#include "testing/wait.h"

namespace larkspire::mcp {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Time moves only when the test says so; due timers fire on the test's thread.
class FakeClock final : public ApprovalClock {
 public:
  TimePoint Now() override {
    std::lock_guard lock(mu_);
    return now_;
  }
  // The returned function cancels the timer by erasing its id. Ids only count up, so cancelling a
  // timer that has already fired finds nothing to erase and cannot hit a newer one. Nothing fires
  // from here, even for a zero delay: a timer waits for the next Advance.
  std::function<void()> After(std::chrono::nanoseconds d, std::function<void()> fire) override {
    std::lock_guard lock(mu_);
    const int id = next_++;
    timers_[id] = {now_ + d, std::move(fire)};
    return [this, id] {
      std::lock_guard lock(mu_);
      timers_.erase(id);
    };
  }
  void Advance(std::chrono::nanoseconds d) {
    // Due callbacks are moved out under the lock and run after it is released. A callback that
    // reads the clock, starts a timer or cancels one takes mu_ again, and std::mutex is not
    // recursive, so firing inside the loop could deadlock.
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mu_);
      now_ += d;
      for (auto it = timers_.begin(); it != timers_.end();) {
        // The due time itself counts as due: a 120 s timer fires on Advance(120 s) exactly.
        // Callbacks run in the order the timers were created, since the map is keyed by id, not in
        // the order of their due times.
        if (it->second.first <= now_) {
          due.push_back(std::move(it->second.second));
          it = timers_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& fire : due) fire();
  }
  // Counts timers neither fired nor cancelled, so zero after a settling shows that its expiry
  // timer was removed.
  size_t Timers() {
    std::lock_guard lock(mu_);
    return timers_.size();
  }

 private:
  std::mutex mu_;
  TimePoint now_{};
  int next_ = 0;
  std::map<int, std::pair<TimePoint, std::function<void()>>> timers_;
};

// Passes records on and raises a signal when one has the outcome "replayed".
class ReplayWatch final : public logging::Handler {
 public:
  explicit ReplayWatch(std::shared_ptr<logging::Handler> next) : next_(std::move(next)) {}
  bool Enabled(logging::Level) const override { return true; }
  base::Err Handle(const logging::Record& r) override {
    // The record goes on before the signal is raised, so a test woken by the signal finds the
    // record already handed to the next handler.
    base::Err err = next_->Handle(r);
    for (const auto& a : r.Attrs) {
      // The conditions are in this order because std::get would throw on a value that is not a
      // string, and because count must grow only for a record that does say "replayed".
      if (a.Key == "outcome" && std::get_if<std::string>(&a.Val) &&
          std::get<std::string>(a.Val) == "replayed" && ++count >= want) {
        replayed.Raise();
      }
    }
    return err;
  }
  std::shared_ptr<logging::Handler> WithAttrs(const std::vector<logging::Attr>&) const override {
    return nullptr;
  }
  std::shared_ptr<logging::Handler> WithGroup(const std::string&) const override { return nullptr; }
  // Raised once want records said "replayed".
  larkspire::testing::Signal replayed;
  std::atomic<int> want = 1;
  std::atomic<int> count = 0;

 private:
  std::shared_ptr<logging::Handler> next_;
};

// The user in the app: answers the question about an id once the test gives
// that answer, and withdraws when the request is settled elsewhere first.
class AppUser {
 public:
  base::Result<bool> Ask(const base::Context& ctx, const std::string& id) {
    // Registered before mu_ is taken, since the callback locks mu_ itself. The callback takes the
    // lock before notifying so that the wake-up cannot fall between the check of ctx.Done() below
    // and the start of the wait. On return the lock is released before the registration ends, as
    // locals are destroyed in reverse order.
    base::Registration ended = ctx.OnDone([this] {
      std::lock_guard lock(mu_);
      cv_.notify_all();
    });
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return answers_.contains(id) || ctx.Done(); });
    // An answer wins over a context that has ended as well. Answers are never removed, so one
    // given before the question is asked is returned without waiting.
    if (!answers_.contains(id)) return base::Fail(base::New("withdrawn"));
    return answers_[id];
  }
  void Answer(const std::string& id, bool approve) {
    std::lock_guard lock(mu_);
    answers_[id] = approve;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, bool> answers_;
};

// Wires a handler to stubs that record what ran and to hooks that tell the test how far the other
// threads have come. A test requests an action, resolves it on a client thread, waits until that
// client is waiting, and then answers as the user, advances the clock or closes the handler.
class ApprovalTest : public ::testing::Test {
 protected:
  ApprovalTest() {
    // Reads remotes_ anew on each call, so a test can change the repository's remotes between the
    // request and its approval.
    src_->remotes = [this] { return remotes_; };
    h_->SetApprover([this](const base::Context& ctx, const model::MCPApprovalRequest& req) {
      return user_.Ask(ctx, req.ID);
    });
    h_->SetAwaitingHook([this](const std::string& id) {
      std::lock_guard lock(mu_);
      awaiting_.insert(id);
      awaitingMoved_.notify_all();
    });
    src_->stage = [this](std::string_view path, bool unstage) {
      // The path is recorded before the result is returned, so a stage that fails with stageErr_
      // leaves an entry too. The sign tells the two apart: "+a" for staging, "-a" for unstaging.
      staged_.push_back((unstage ? "-" : "+") + std::string(path));
      return stageErr_;
    };
    src_->fetch = [this](std::string_view remote) {
      fetched_.push_back(std::string(remote));
      return base::Err();
    };
    h_->SetSettledHook([this](const std::string& id, const std::string& outcome) {
      std::lock_guard lock(mu_);
      outcomes_[id] = outcome;
      // Runs with mu_ held, after the outcome is stored. The function must therefore not call
      // outcome() or setOnSettled(), which lock mu_ again; raising a signal is fine.
      if (onSettled_) onSettled_();
    });
  }

  ~ApprovalTest() override {
    // The hooks are cleared first because Close expires what is still pending, which would call
    // them. Close has to run here in the body: user_, mu_ and the records are declared after h_
    // and so are destroyed before it, while the approver still refers to them.
    h_->SetSettledHook(nullptr);
    h_->SetAwaitingHook(nullptr);
    h_->Close();
  }

  // Calls a state-changing tool; returns the approval id.
  std::string request(const std::string& tool, const std::string& args) {
    // A refused request fails the test and gives an empty id, so the reply's JSON is read only
    // when there is an approval in it.
    ToolReply r = CallTool(*h_, tool, args);
    EXPECT_FALSE(r.isError) << r.text;
    return r.isError ? "" : r.json()["approvalId"].get<std::string>();
  }
  // Blocks while the request is pending and approve is true, so such a call belongs on a thread of
  // its own. With nullopt the key is left out altogether, which the handler treats as a denial.
  ToolReply resolve(const std::string& id, std::optional<bool> approve) {
    nlohmann::json args{{"approvalId", id}};
    if (approve) args["approve"] = *approve;
    return CallTool(*h_, "approval.resolve", args.dump());
  }
  // Waits until n approval.resolve calls have waited for the user's answer
  // to id.
  bool awaiting(const std::string& id, size_t n = 1) {
    // awaiting_ only grows, so this counts the calls that have ever begun to wait for id, not
    // those waiting now. After ten seconds it gives up and returns false.
    std::unique_lock lock(mu_);
    return awaitingMoved_.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return awaiting_.count(id) >= n; });
  }
  // The client's approve true, and the user's answer in the app once the
  // client waits for it.
  ToolReply approvedInApp(const std::string& id, bool answer = true) {
    ToolReply reply;
    std::thread client([&] { reply = resolve(id, true); });
    // The answer must come after the client has begun to wait. Given earlier, it could settle the
    // request first, and the client would then get "approval already resolved" instead of the
    // action's result. A failed check does not return here, so the thread is still joined.
    EXPECT_TRUE(awaiting(id));
    user_.Answer(id, answer);
    client.join();
    return reply;
  }
  void setOnSettled(std::function<void()> fn) {
    // Locked because the settled hook reads onSettled_ on whichever thread settles a request.
    std::lock_guard lock(mu_);
    onSettled_ = std::move(fn);
  }
  std::string outcome(const std::string& id) {
    std::lock_guard lock(mu_);
    // Empty means that the settled hook has not run for this id yet.
    return outcomes_.contains(id) ? outcomes_[id] : "";
  }
  // The outcome of a settled id: the settled hook runs on the thread that
  // settled it, which may answer its client first.
  std::string outcomeOnceSettled(const std::string& id) {
    return larkspire::testing::WaitUntil([&] { return !outcome(id).empty(); }) ? outcome(id)
                                                                               : std::string();
  }

  // The order of these members matters, as they are initialised from top to bottom: watch_ takes
  // log_.handler, and h_ takes src_, watch_ and clock_.
  std::shared_ptr<StubSource> src_ = std::make_shared<StubSource>();
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  larkspire::testing::RecordingLogger log_;
  std::shared_ptr<ReplayWatch> watch_ = std::make_shared<ReplayWatch>(log_.handler);
  // The last empty argument before clock_ is the lifetime of a request, which ApprovalClockTest
  // sets to one nanosecond. Left empty, it comes out as the 120 s these tests count on.
  std::shared_ptr<Handler> h_ = NewHandler([] { return kTestToken; }, src_, nullptr, "",
                                           logging::SLogger(watch_), {}, {}, clock_);
  // Written by the stubs without mu_. A test that lets an action run reads them after joining the
  // client or after a settled signal, which puts the write before the read.
  std::vector<std::string> staged_, fetched_;
  base::Err stageErr_;
  std::vector<model::Remote> remotes_ = {{.Name = "origin"}, {.Name = "upstream"}};
  AppUser user_;
  std::mutex mu_;
  std::map<std::string, std::string> outcomes_;
  // A multiset because several clients may wait for the same id, and awaiting() counts them.
  std::multiset<std::string> awaiting_;
  std::condition_variable awaitingMoved_;
  std::function<void()> onSettled_;
};

TEST_F(ApprovalTest, ARequestWaitsForItsAnswerAndRunsOnce) {
  // A remote of blanks alone is trimmed to nothing and means all remotes: the summary says so, and
  // the fetch below receives an empty name.
  ToolReply r = CallTool(*h_, "git.fetch", R"({"repoId":"/r","remote":"  "})");
  EXPECT_THAT(
      r.text,
      MatchesRegex(
          R"(\{"approval_required":true,"approvalId":"[0-9a-f]{32}","action":"git\.fetch","summary":"fetch all remotes","expiresInSeconds":120\})"));
  const std::string id = r.json()["approvalId"];
  EXPECT_TRUE(fetched_.empty());

  ToolReply done;
  // The blanks around the id are trimmed too; the reply carries the bare id.
  std::thread client([&] { done = resolve(" " + id + " ", true); });
  ASSERT_TRUE(awaiting(id));
  EXPECT_TRUE(fetched_.empty());  // the client's approval alone runs nothing
  user_.Answer(id, true);
  client.join();
  EXPECT_EQ(done.text, R"({"approvalId":")" + id + R"(","status":"executed"})");
  EXPECT_EQ(fetched_, std::vector<std::string>{""});
  EXPECT_EQ(clock_->Timers(), 0u);  // the expiry timer stopped

  // A settled id is refused at once, so this call needs neither a thread nor an answer.
  ToolReply again = resolve(id, true);
  EXPECT_TRUE(again.isError);
  EXPECT_EQ(again.text, "mcp_approval: mcp.approval: approval already resolved");
  EXPECT_EQ(fetched_.size(), 1u);

  const std::string named = request("git.fetch", R"({"repoId":"/r","remote":" upstream "})");
  approvedInApp(named);
  EXPECT_EQ(fetched_.back(), "upstream");
}

// The client an approval guards cannot grant it: approve true waits for the
// user's answer and reports how the request ended, and only the user's
// approval runs the action.
TEST_F(ApprovalTest, TheClientsApprovalOnlyWaitsForTheUser) {
  // Each row ends the wait in another way, and the waiting client gets the result as an ordinary
  // reply, not as a tool error. The last row closes the handler, yet the test then requests and
  // approves again on it: Close expires what is pending but does not bar later requests.
  const struct {
    const char* how;
    std::function<void(const std::string&)> end;
    const char* status;
  } cases[] = {
      {"the user denies", [this](const std::string& id) { user_.Answer(id, false); }, "denied"},
      {"the client denies",
       [this](const std::string& id) { EXPECT_EQ(resolve(id, false).json()["status"], "denied"); },
       "denied"},
      {"no answer", [this](const std::string&) { clock_->Advance(std::chrono::seconds(120)); },
       "expired"},
      {"the server stops", [this](const std::string&) { h_->Close(); }, "expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string id = request("index.stage", R"({"repoId":"/r","path":"a"})");
    ToolReply reply;
    std::thread client([&] { reply = resolve(id, true); });
    ASSERT_TRUE(awaiting(id));
    c.end(id);
    client.join();
    EXPECT_FALSE(reply.isError) << reply.text;
    EXPECT_EQ(reply.text, R"({"approvalId":")" + id + R"(","status":")" + c.status + R"("})");
    EXPECT_EQ(outcomeOnceSettled(id), c.status);
  }
  EXPECT_TRUE(staged_.empty());

  // The user's approval runs the action once, however many clients wait.
  const std::string id = request("index.stage", R"({"repoId":"/r","path":"a"})");
  ToolReply first, second;
  std::thread one([&] { first = resolve(id, true); });
  std::thread other([&] { second = resolve(id, true); });
  // Both clients must be waiting before the answer is given; one that came later would be told
  // that the approval is already resolved.
  EXPECT_TRUE(awaiting(id, 2));
  user_.Answer(id, true);
  one.join();
  other.join();
  EXPECT_EQ(first.text, R"({"approvalId":")" + id + R"(","status":"executed"})");
  EXPECT_EQ(second.text, first.text);
  EXPECT_EQ(staged_, std::vector<std::string>{"+a"});
}

// Each waiting client holds a serving thread: past sixteen at once the next
// one is refused.
TEST_F(ApprovalTest, WaitingClientsAreCapped) {
  std::vector<std::thread> clients;
  std::vector<std::string> ids;
  for (int i = 0; i < 17; ++i) ids.push_back(request("git.fetch", R"({"repoId":"/r"})"));
  for (int i = 0; i < 16; ++i) {
    clients.emplace_back(
        [this, id = ids[i]] { EXPECT_EQ(resolve(id, true).json()["status"], "expired"); });
    // Waiting here in turn makes sure that all sixteen places are taken before the seventeenth
    // client tries. Otherwise it might find a free place and block this thread.
    ASSERT_TRUE(awaiting(ids[i]));
  }
  EXPECT_EQ(resolve(ids[16], true).text,
            "mcp_approval: mcp.approval: too many approvals waiting for the user's answer (16)");
  // Nobody answers in this test, so closing is what releases the sixteen clients and lets their
  // threads be joined.
  h_->Close();
  for (auto& t : clients) t.join();
  EXPECT_TRUE(fetched_.empty());
}

// A remote that stopped being one of the repository's while the request
// waited is not fetched, even once approved.
TEST_F(ApprovalTest, AnApprovedFetchChecksTheRemoteAgain) {
  const std::string id = request("git.fetch", R"({"repoId":"/r","remote":"upstream"})");
  // The remote was valid when the request was made; only the check made after the approval can see
  // that it is gone.
  remotes_ = {{.Name = "origin"}};
  ToolReply failed = approvedInApp(id);
  EXPECT_EQ(failed.text, "validation: mcp.fetch: remote is not one of the repository's remotes");
  EXPECT_EQ(outcomeOnceSettled(id), "failed");
  EXPECT_TRUE(fetched_.empty());
}

TEST_F(ApprovalTest, StagingRequestsAndDenial) {
  // Neither value is trimmed here, unlike a remote or an approval id: the path keeps its blanks in
  // the summary, and the log records below show both the repository and the path as sent.
  ToolReply r = CallTool(*h_, "index.unstage", R"({"repoId":" /r ","path":"  a b  "})");
  EXPECT_EQ(r.json()["summary"], "unstage   a b  ");  // the name as given
  EXPECT_EQ(r.json()["action"], "index.unstage");
  const std::string id = r.json()["approvalId"];

  ToolReply denied = resolve(id, std::nullopt);  // no decision denies
  EXPECT_EQ(denied.json()["status"], "denied");
  EXPECT_TRUE(staged_.empty());
  EXPECT_EQ(resolve(id, true).text, "mcp_approval: mcp.approval: approval already resolved");

  const std::string stage = request("index.stage", R"({"repoId":"/r","path":"x.txt"})");
  EXPECT_EQ(approvedInApp(stage).json()["status"], "executed");
  EXPECT_EQ(staged_, std::vector<std::string>{"+x.txt"});

  const auto lines = log_.handler->TakeLines();
  EXPECT_EQ(lines[0],
            "INFO mcp.approval action=index.unstage repo= /r  path=  a b   remote= approval=" + id +
                " outcome=requested");
  EXPECT_EQ(lines[1],
            "INFO mcp.approval action=index.unstage repo= /r  path=  a b   remote= approval=" + id +
                " outcome=denied");
  // The refused second resolve is logged with the id alone; action, repository, path and remote
  // stay empty.
  EXPECT_EQ(lines[2],
            "INFO mcp.approval action= repo= path= remote= approval=" + id + " outcome=rejected");
  // The summary is kept out of the records: "path=x.txt" may appear in them, "stage x.txt" may
  // not.
  for (const auto& l : lines) EXPECT_THAT(l, ::testing::Not(HasSubstr("stage x.txt")));
}

TEST_F(ApprovalTest, ResolveParams) {
  // Params of null count as an object without fields, so the complaint is about the missing id and
  // not about the form of the params. A value of the wrong type, such as "yes" for approve, makes
  // the whole params invalid.
  const struct {
    std::string params;
    std::string error;
  } method[] = {
      {"", "invalid approval.resolve params"},
      {"[1]", "invalid approval.resolve params"},
      {R"({"approvalId":"x","approve":"yes"})", "invalid approval.resolve params"},
      {"null", "approvalId is required"},
      {R"({"approvalId":"  "})", "approvalId is required"},
  };
  for (const auto& c : method) {
    auto reply = nlohmann::json::parse(Serve(*h_, Post(Rpc("approval.resolve", c.params))).Body);
    EXPECT_EQ(reply["error"]["code"], -32602) << c.params;
    EXPECT_EQ(reply["error"]["message"], c.error) << c.params;
  }
  // As a tool the same failures are tool errors; missing arguments count as {}.
  EXPECT_EQ(CallTool(*h_, "approval.resolve", R"({"approvalId":1})").text,
            "mcp_approval: mcp.approval: invalid approval.resolve params");
  auto noArgs = nlohmann::json::parse(
      Serve(*h_, Post(Rpc("tools/call", R"({"name":"approval.resolve"})"))).Body);
  EXPECT_EQ(noArgs["result"]["content"][0]["text"],
            "mcp_approval: mcp.approval: approvalId is required");
  // An id the handler does not know fails at once, even with approve true; there is nothing to
  // wait for.
  EXPECT_EQ(resolve("feedface", true).text, "mcp_approval: mcp.approval: unknown approval");

  const std::string id = request("index.stage", R"({"repoId":"/r","path":"a"})");
  std::string body;
  std::thread client([&] {
    // The keys are matched without regard to case, and the method called directly gives the same
    // content list as the tool call does.
    body = Serve(*h_,
                 Post(Rpc("approval.resolve", R"({"ApprovalID":")" + id + R"(","APPROVE":true})")))
               .Body;
  });
  ASSERT_TRUE(awaiting(id));
  user_.Answer(id, true);
  client.join();
  auto viaMethod = nlohmann::json::parse(body);
  EXPECT_EQ(viaMethod["result"]["content"][0]["text"],
            R"({"approvalId":")" + id + R"(","status":"executed"})");
}

TEST_F(ApprovalTest, ExpiryAndTheSettledTable) {
  const std::string id = request("index.stage", R"({"repoId":"/r","path":"a"})");
  clock_->Advance(std::chrono::seconds(119));
  EXPECT_EQ(outcome(id), "");
  // The clock now stands at 121 s, so the 120 s timer fires late and the request counts as settled
  // at 121 s. The sums below start from there.
  clock_->Advance(std::chrono::seconds(2));
  EXPECT_EQ(outcomeOnceSettled(id), "expired");
  EXPECT_EQ(resolve(id, true).text, "mcp_approval: mcp.approval: approval expired");
  EXPECT_TRUE(staged_.empty());

  // Kept 480 s after settling; the next settling then drops it.
  clock_->Advance(std::chrono::seconds(480));
  const std::string other = request("index.stage", R"({"repoId":"/r","path":"b"})");
  resolve(other, false);
  EXPECT_EQ(resolve(id, true).text, "mcp_approval: mcp.approval: approval expired");
  // At 602 s the first entry is 481 s old and goes when the third request settles. The other one
  // settled at 601 s, is one second old and stays.
  clock_->Advance(std::chrono::seconds(1));
  resolve(request("index.stage", R"({"repoId":"/r","path":"c"})"), false);
  EXPECT_EQ(resolve(id, true).text, "mcp_approval: mcp.approval: unknown approval");
  EXPECT_EQ(resolve(other, true).text, "mcp_approval: mcp.approval: approval already resolved");
}

TEST_F(ApprovalTest, AtMost128SettledEntriesAreKept) {
  std::vector<std::string> ids;
  for (int i = 0; i < 129; ++i) {
    ids.push_back(request("index.stage", R"({"repoId":"/r","path":"a"})"));
    // Gives each entry a settling time of its own, so which one is oldest is never in doubt. The
    // whole run takes 1.29 s on this clock, far below both the expiry and the 480 s, so only the
    // bound can drop an entry.
    clock_->Advance(std::chrono::milliseconds(10));
    resolve(ids.back(), false);
  }
  // The 129th settling pushed out the oldest entry, ids[0], and left ids[1] to ids[128], which are
  // 128.
  EXPECT_EQ(resolve(ids[0], false).text, "mcp_approval: mcp.approval: unknown approval");
  EXPECT_EQ(resolve(ids[1], false).text, "mcp_approval: mcp.approval: approval already resolved");
  EXPECT_EQ(resolve(ids[128], false).text, "mcp_approval: mcp.approval: approval already resolved");
}

TEST_F(ApprovalTest, AFailedActionIsReportedAndSettled) {
  // The error's code leads the reply's text and is also logged as code= in a WARN record. A
  // failure settles the request like a success does, so the same approval cannot be used to try
  // again.
  stageErr_ = apperr::New("git_index_locked", "git.stage", "index is locked");
  const std::string id = request("index.stage", R"({"repoId":"/r","path":"a"})");
  ToolReply failed = approvedInApp(id);
  EXPECT_TRUE(failed.isError);
  EXPECT_EQ(failed.text, "git_index_locked: git.stage: index is locked");
  EXPECT_EQ(outcomeOnceSettled(id), "failed");
  EXPECT_EQ(resolve(id, true).text, "mcp_approval: mcp.approval: approval already resolved");
  const auto lines = log_.handler->TakeLines();
  EXPECT_THAT(lines, ::testing::Contains(
                         "WARN mcp.approval action=index.stage repo=/r path=a remote= approval=" +
                         id + " outcome=failed code=git_index_locked"));
}

TEST_F(ApprovalTest, WhileTheActionRunsTheIdIsInNeitherTable) {
  larkspire::testing::Signal running, release;
  // Holds the action open: running tells the test that it has begun, and release lets it finish.
  // In between, the request has left the pending ones and has not yet joined the settled ones, so
  // a second resolve finds no trace of it.
  src_->stage = [&](std::string_view, bool) {
    running.Raise();
    EXPECT_TRUE(release.Wait());
    return base::Err();
  };
  const std::string id = request("index.stage", R"({"repoId":"/r","path":"a"})");
  std::thread first([&] { EXPECT_EQ(resolve(id, true).json()["status"], "executed"); });
  ASSERT_TRUE(awaiting(id));
  user_.Answer(id, true);
  ASSERT_TRUE(running.Wait());
  EXPECT_EQ(resolve(id, true).text, "mcp_approval: mcp.approval: unknown approval");
  release.Raise();
  // The client's reply comes after the id has entered the settled table, so joining first makes
  // the next answer certain.
  first.join();
  EXPECT_EQ(resolve(id, true).text, "mcp_approval: mcp.approval: approval already resolved");
}

TEST_F(ApprovalTest, TheApproverDecidesOnItsOwnThread) {
  larkspire::testing::Signal settled;
  // Set before the request is made, because this approver answers immediately and the request may
  // settle before request() returns.
  setOnSettled(settled.Hook());
  std::atomic<int> asked = 0;
  model::MCPApprovalRequest seen;
  h_->SetApprover([&](const base::Context& ctx, const model::MCPApprovalRequest& req) {
    // Written on the approver's thread; the test reads it only after the settled signal, which
    // comes after the approver has returned.
    seen = req;
    ++asked;
    EXPECT_TRUE(ctx.Deadline().has_value());
    return base::Result<bool>(true);
  });
  const std::string id = request("index.stage", R"({"repoId":"/r","path":" p "})");
  ASSERT_TRUE(settled.Wait());
  EXPECT_EQ(outcomeOnceSettled(id), "executed");
  // File names are literal: the blanks around " p " are part of the name.
  EXPECT_EQ(staged_, std::vector<std::string>{"+ p "});
  EXPECT_EQ(seen.ID, id);
  EXPECT_EQ(seen.Action, "index.stage");
  EXPECT_EQ(seen.Path, " p ");
  EXPECT_EQ(seen.Summary, "stage  p ");
  EXPECT_EQ(resolve(id, false).text, "mcp_approval: mcp.approval: approval already resolved");

  // An error counts as a denial, at once.
  larkspire::testing::Signal denied;
  setOnSettled(denied.Hook());
  // The new approver applies to requests made from here on. Its error needs no help from the
  // clock: the request settles as denied without any Advance.
  h_->SetApprover([](const base::Context&, const model::MCPApprovalRequest&) {
    return base::Result<bool>(base::Fail(base::New("no window")));
  });
  const std::string refused = request("index.stage", R"({"repoId":"/r","path":"q"})");
  ASSERT_TRUE(denied.Wait());
  EXPECT_EQ(outcomeOnceSettled(refused), "denied");
  EXPECT_EQ(staged_.size(), 1u);
}

TEST_F(ApprovalTest, ALateAnswerFromTheAppIsReplayed) {
  larkspire::testing::Signal asked, answer;
  h_->SetApprover([&](const base::Context&, const model::MCPApprovalRequest&) {
    asked.Raise();
    EXPECT_TRUE(answer.Wait());
    return base::Result<bool>(true);
  });
  const std::string id = request("index.stage", R"({"repoId":"/r","path":"a"})");
  ASSERT_TRUE(asked.Wait());
  EXPECT_EQ(resolve(id, false).json()["status"], "denied");  // the agent answered first
  answer.Raise();
  // The late approval changes neither the outcome nor the staged files, so its log record is what
  // tells the test that it has arrived. Checking staged_ before that would prove nothing.
  ASSERT_TRUE(watch_->replayed.Wait());
  EXPECT_TRUE(staged_.empty());
  EXPECT_EQ(outcomeOnceSettled(id), "denied");
}

TEST_F(ApprovalTest, StopExpiresEveryPendingRequest) {
  larkspire::testing::Signal asked, answer;
  std::atomic<int> waiting = 0;
  h_->SetApprover([&](const base::Context&, const model::MCPApprovalRequest&) {
    ++waiting;
    asked.Raise();
    EXPECT_TRUE(answer.Wait());
    return base::Result<bool>(true);
  });
  const std::string a = request("index.stage", R"({"repoId":"/r","path":"a"})");
  const std::string b = request("git.fetch", R"({"repoId":"/r"})");
  // Makes sure that the first request is in front of the user and the second is still queued when
  // the handler closes.
  ASSERT_TRUE(asked.Wait());
  // Returns while the approver is still blocked, since answer is raised only afterwards and on
  // this same thread. Closing also cancels both expiry timers.
  h_->Close();
  EXPECT_EQ(outcomeOnceSettled(a), "expired");
  EXPECT_EQ(outcomeOnceSettled(b), "expired");
  EXPECT_EQ(clock_->Timers(), 0u);
  answer.Raise();
  ASSERT_TRUE(watch_->replayed.Wait());
  EXPECT_EQ(waiting, 1);  // b waited for its turn and is never asked
  EXPECT_TRUE(staged_.empty());
  EXPECT_TRUE(fetched_.empty());
  EXPECT_EQ(resolve(a, true).text, "mcp_approval: mcp.approval: approval expired");
}

// Whoever settles a request the app is still asking about (the client, the
// expiry, the server's stop) ends the app's question at once, so its prompt
// closes instead of waiting for a click that could only be replayed.
TEST_F(ApprovalTest, SettlingElsewhereEndsTheAppsQuestion) {
  const struct {
    const char* how;
    std::function<void(const std::string&)> settle;
    const char* outcome;
  } cases[] = {
      {"resolve", [this](const std::string& id) { resolve(id, false); }, "denied"},
      {"expiry", [this](const std::string&) { clock_->Advance(std::chrono::seconds(120)); },
       "expired"},
      {"stop", [this](const std::string&) { h_->Close(); }, "expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    larkspire::testing::Signal asked, returned;
    std::atomic<bool> ended = false;
    h_->SetApprover([&](const base::Context& ctx, const model::MCPApprovalRequest&) {
      asked.Raise();
      // True if the context ended within the five seconds, false if the time ran out, so a
      // question left open shows up as a failed check and not as a test that hangs.
      ended = ctx.WaitFor(std::chrono::seconds(5));
      returned.Raise();
      return base::Result<bool>(base::Fail(base::New("withdrawn")));
    });
    const std::string id = request("index.stage", R"({"repoId":"/r","path":"a"})");
    ASSERT_TRUE(asked.Wait());
    c.settle(id);
    ASSERT_TRUE(returned.Wait());
    EXPECT_TRUE(ended);
    // The approver's error would count as a denial by itself, but it comes after the settling, so
    // the first outcome stands: "expired" in the last two rows.
    EXPECT_EQ(outcomeOnceSettled(id), c.outcome);
  }
  EXPECT_TRUE(staged_.empty());
}

// A burst of state-changing calls: at most 64 wait at once, the rest are
// refused with a tool error, and the user is asked one request at a time.
TEST_F(ApprovalTest, PendingRequestsAreCappedAndAskedOneAtATime) {
  std::atomic<int> inside = 0, most = 0, asked = 0;
  larkspire::testing::Signal first, release;
  h_->SetApprover([&](const base::Context&, const model::MCPApprovalRequest&) {
    const int now = ++inside;
    // Raises most to the highest number of approvers seen inside at once. When another thread
    // changes most in between, the exchange fails and loads the new value into seen; the loop ends
    // once now is no longer greater.
    for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
    }
    if (++asked == 1) first.Raise();
    // Keeps the first question open while all seventy calls are made, so that no place becomes
    // free meanwhile. The request being asked still counts as pending, which is why 64 are
    // accepted and 6 refused.
    EXPECT_TRUE(release.Wait(std::chrono::seconds(30)));
    --inside;
    return base::Result<bool>(false);
  });
  std::vector<std::string> ids, refused;
  for (int i = 0; i < 70; ++i) {
    ToolReply r = CallTool(*h_, "index.stage", R"({"repoId":"/r","path":"a"})");
    if (r.isError) {
      refused.push_back(r.text);
    } else {
      ids.push_back(r.json()["approvalId"]);
    }
  }
  ASSERT_TRUE(first.Wait());
  EXPECT_EQ(ids.size(), 64u);
  ASSERT_EQ(refused.size(), 6u);
  EXPECT_EQ(refused[0],
            "mcp: mcp.approval: too many pending approvals (64): answer or let some expire first");
  // Settling one makes room again; the one settled before its turn is never
  // put to the user.
  EXPECT_EQ(resolve(ids.back(), false).json()["status"], "denied");
  // The new id replaces the denied one, so the wait below covers the 64 requests that are still
  // open.
  ids.back() = request("index.stage", R"({"repoId":"/r","path":"a"})");
  // Raised once, this lets the open question and all the later ones through.
  release.Raise();
  EXPECT_TRUE(larkspire::testing::WaitUntil([&] {
    return std::ranges::all_of(ids, [&](const std::string& id) { return !outcome(id).empty(); });
  }));
  EXPECT_EQ(most, 1);
  // 65 requests were accepted in all, and the one denied while it was queued was never asked
  // about: 65 - 1 = 64.
  EXPECT_EQ(asked, 64);
  EXPECT_TRUE(staged_.empty());
}

TEST_F(ApprovalTest, WithoutAnApproverOnlyResolveOrExpiryDecide) {
  // With no approver set, a request is not denied or approved on its own; it stays open until the
  // clock reaches its expiry.
  h_->SetApprover(nullptr);
  const std::string id = request("index.stage", R"({"repoId":"/r","path":"a"})");
  EXPECT_EQ(outcome(id), "");
  clock_->Advance(std::chrono::seconds(120));
  EXPECT_EQ(outcomeOnceSettled(id), "expired");
}

}  // namespace
}  // namespace larkspire::mcp

namespace larkspire::mcp {
namespace {

TEST(ApprovalClockTest, ATimerDueAtOnceExpiresTheRequestOnTheSystemClock) {
  auto src = std::make_shared<StubSource>();
  // No clock is passed, so real time applies, and the lifetime is one nanosecond. In whole seconds
  // that is 0, which is what the reply reports.
  auto h =
      NewHandler([] { return kTestToken; }, src, nullptr, "", {}, {}, std::chrono::nanoseconds(1));
  larkspire::testing::Signal expired;
  std::string seen;
  // Set before the call, since the timer may fire before CallTool returns. The outcome is stored
  // before the signal is raised, so the test can read it after the wait.
  h->SetSettledHook([&](const std::string&, const std::string& outcome) {
    seen = outcome;
    expired.Raise();
  });
  ToolReply r = CallTool(*h, "index.stage", R"({"repoId":"/r","path":"a"})");
  EXPECT_FALSE(r.isError);
  EXPECT_EQ(r.json()["expiresInSeconds"], 0);
  ASSERT_TRUE(expired.Wait());
  EXPECT_EQ(seen, "expired");
  // The hook refers to seen and expired, which are destroyed before h, so it must be gone by the
  // time h is torn down.
  h->SetSettledHook(nullptr);
}

// The records a peer's calls may write: a burst, then one per refill; those
// left out are counted and handed over with the next one written. Peers past
// the first few share one budget.
TEST(ApprovalRecordBudgetTest, BurstRefillAndPeers) {
  RecordBudget budget;
  // The budget is told the time with each call, so the test needs no clock and any fixed starting
  // point will do.
  const RecordBudget::TimePoint t0{};
  for (size_t i = 0; i < RecordBudget::kBurst; ++i) {
    ASSERT_TRUE(budget.Take("127.0.0.1", t0).write) << i;
  }
  EXPECT_FALSE(budget.Take("127.0.0.1", t0).write);
  EXPECT_FALSE(budget.Take("127.0.0.1", t0 + RecordBudget::kRefill / 2).write);
  // One full refill after the burst there is room for one record. It carries a count of 2, for the
  // refusals at t0 and at half a refill. The count then starts again, and the refusal that follows
  // makes it 1.
  const auto next = budget.Take("127.0.0.1", t0 + RecordBudget::kRefill);
  EXPECT_TRUE(next.write);
  EXPECT_EQ(next.leftOut, 2);
  EXPECT_FALSE(budget.Take("127.0.0.1", t0 + RecordBudget::kRefill).write);

  // Another peer has a budget of its own; those after the first kPeers share
  // one.
  EXPECT_TRUE(budget.Take("127.0.0.2", t0).write);
  // With the two peers above, this fills the kPeers places that have a budget of their own.
  for (size_t i = 2; i < RecordBudget::kPeers; ++i) {
    EXPECT_TRUE(budget.Take("127.0.1." + std::to_string(i), t0).write);
  }
  // Every address here is new, yet together they use up one burst: they all draw on the shared
  // budget, and the next new address is refused.
  for (size_t i = 0; i < RecordBudget::kBurst; ++i) {
    ASSERT_TRUE(budget.Take("127.0.2." + std::to_string(i), t0).write) << i;
  }
  EXPECT_FALSE(budget.Take("127.0.3.1", t0).write);

  using LeftOut = std::vector<std::pair<std::string, int64_t>>;
  EXPECT_EQ(budget.TakeLeftOut(), (LeftOut{{"*", 1}, {"127.0.0.1", 1}}));
  EXPECT_EQ(budget.TakeLeftOut(), LeftOut{});
}

}  // namespace
}  // namespace larkspire::mcp
