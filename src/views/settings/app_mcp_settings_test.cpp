// The automation section's operations on the view state: the port check,
// switching the server on and off, applying a port, and the token's reveal,
// copy and rotation, on the settings part alone over a stand-in service
// that answers as told (the service itself is tested over a real loopback
// server in its package).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/settings/settings_fixture.h"
#include "views/settings/settings_screen.h"

namespace larkspire::views {
namespace {

// 64 characters, the last four of them "wxyz". The same digits fill the rest, so a masked line
// that shows a tail can be told from one that shows any other part of the token.
const std::string kSectionToken =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abwxyz";

// Answers from fields a test may change at any time, since the fixture and the part under test
// hold the same object. The calls list keeps the order of the operations, which is how a test
// proves that a stop came before a start.
class SectionMCP : public service::MCPAPI {
 public:
  // Returns the status together with the error. A failed start leaves Running false and the
  // message in LastError, the pair from which the section's error text is expected.
  model::MCPStartResult Start(const base::Context&) override {
    calls.push_back("start");
    if (startErr) status.LastError = startErr->what();
    status.Running = !startErr;
    return {status, startErr};
  }
  // A refused stop leaves Running as it was, because the server would still be up.
  base::Err Stop(const base::Context&) override {
    calls.push_back("stop");
    if (!stopErr) status.Running = false;
    return stopErr;
  }
  // Not recorded in calls, so reading the status does not disturb the exact call lists the tests
  // compare.
  model::MCPStatus Status() override { return status; }
  base::Result<std::string> Token(const base::Context&) override {
    calls.push_back("token");
    if (tokenErr) return base::Fail(tokenErr);
    return token;
  }
  // Replaces the held token, so a later Token() returns the new one. It is 64 characters like the
  // first but ends in "9876", and it fails through the same tokenErr as Token().
  base::Result<std::string> RotateToken(const base::Context&) override {
    calls.push_back("rotate");
    if (tokenErr) return base::Fail(tokenErr);
    token = std::string(60, 'f') + "9876";
    return token;
  }

  // Filled by position, so the order must follow the fields of model::MCPStatus. The port stands
  // both in the endpoint and on its own.
  model::MCPStatus status{false, false, "http://127.0.0.1:47123/mcp", 47123, "", false};
  std::string token = kSectionToken;
  base::Err startErr, stopErr, tokenErr;
  std::vector<std::string> calls;
};

class MCPSection : public ::testing::Test {
 protected:
  void SetUp() override { open(config::Default()); }
  // The part holds a raw pointer to the host, so the old part is destroyed before its host is
  // replaced. With deferred runs a task waits until Drain(), which lets a test look at the state
  // between request and result. Drain() leaves the names in tasks, so they are cleared here and
  // each test sees just its own.
  void open(config::Settings s) {
    app.reset();
    host = std::make_unique<FakeHost>(FakeHost::Run::Deferred);
    service::Services services;
    services.MCP = mcp;
    app = newSettingsPart(host.get(), std::move(s), services);
    host->Drain();  // the loads every window starts with
    host->tasks.clear();
  }
  // Reads the settings service rather than the window's copy, so the checks are on what was
  // stored.
  config::Settings saved() { return app->services().Settings->Snapshot(); }

  std::shared_ptr<SectionMCP> mcp = std::make_shared<SectionMCP>();
  std::unique_ptr<FakeHost> host;
  std::unique_ptr<OnePart<SettingsPart>> app;
};

TEST_F(MCPSection, APortOutsideTheRangeIsRefusedBeforeAnythingIsSaved) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 1023.9 must be cut to 1023 and refused, where rounding would make it 1024. NaN compares false
  // with both bounds, so a check written as "below or above" would let it through.
  for (double draft : {1023.0, 1023.9, 65536.0, 0.0, -47123.0, nan}) {
    for (bool apply : {false, true}) {
      // Resets the error between rounds. Otherwise the "validation" left by the round before would
      // satisfy the check below.
      app->ShowError(app->errorMsg(), "");
      app->mcpPortDraft = draft;
      if (apply) {
        app->applyMCPPort();
      } else {
        app->setMCPEnabled(true);
      }
      EXPECT_EQ(app->errorCode(), "validation") << draft << " apply " << apply;
      EXPECT_EQ(saved(), config::Default()) << draft;
      EXPECT_TRUE(host->tasks.empty()) << draft;
    }
  }
  // The whole-number part counts.
  app->mcpPortDraft = 65535.9;
  app->applyMCPPort();
  EXPECT_EQ(saved().MCP.Port, 65535);
}

TEST_F(MCPSection, SwitchingOnSavesFirstThenStarts) {
  app->mcpPortDraft = 50123;
  app->setMCPEnabled(true);
  EXPECT_TRUE(saved().MCP.Enabled);
  // The port draft is saved along with the switch, so the start that follows already finds the new
  // port.
  EXPECT_EQ(saved().MCP.Port, 50123);
  EXPECT_EQ(host->tasks, std::vector<std::string>{"mcp.start"});
  // Busy from the moment the task is queued until its result has been handled, on failure too.
  EXPECT_TRUE(app->mcpBusy);
  EXPECT_TRUE(mcp->calls.empty());  // the save came before the start
  host->Drain();
  EXPECT_EQ(mcp->calls, std::vector<std::string>{"start"});
  EXPECT_FALSE(app->mcpBusy);
  EXPECT_TRUE(app->mcpStatus.Running);
  EXPECT_EQ(mcpStatusText(app->mcpStatus), locales::SettingsMCPStatusRunning());
}

TEST_F(MCPSection, AFailedStartKeepsTheSettingOnAndShowsTheError) {
  mcp->startErr = apperr::New("mcp_port", "mcp.start", "address already in use");
  app->setMCPEnabled(true);
  host->Drain();
  // The save came before the start and is not rolled back when the start fails.
  EXPECT_TRUE(saved().MCP.Enabled);
  EXPECT_EQ(app->errorCode(), "mcp_port");
  EXPECT_EQ(app->errorMsg(), locales::ErrorsMCPPort());
  EXPECT_FALSE(app->mcpBusy);
  EXPECT_EQ(mcpStatusText(app->mcpStatus), locales::SettingsMCPStatusError());
}

TEST_F(MCPSection, SwitchingOffStopsFirstAndSavesOnlyWhenTheStopWorked) {
  config::Settings on = config::Default();
  on.MCP.Enabled = true;
  open(on);
  // Opening with the setting on does not call Start, so the running state is set by hand.
  mcp->status.Running = true;

  mcp->stopErr = apperr::New("mcp", "mcp.stop", "refused");
  app->setMCPEnabled(false);
  EXPECT_TRUE(app->mcpBusy);
  EXPECT_EQ(host->tasks, std::vector<std::string>{"mcp.stop"});
  host->Drain();
  // The setting stays on because the server is still running. Saving first would have stored "off"
  // for a server that refused to stop.
  EXPECT_TRUE(saved().MCP.Enabled);
  EXPECT_EQ(app->errorCode(), "mcp");
  EXPECT_FALSE(app->mcpBusy);

  mcp->stopErr = nullptr;
  app->setMCPEnabled(false);
  host->Drain();
  EXPECT_FALSE(saved().MCP.Enabled);
  EXPECT_EQ(mcpStatusText(app->mcpStatus), locales::SettingsMCPStatusStopped());
}

TEST_F(MCPSection, ApplyRestartsOnlyARunningServerAndStartsOnlyAfterAGoodStop) {
  app->mcpPortDraft = 50000;
  app->applyMCPPort();
  host->Drain();
  EXPECT_EQ(saved().MCP.Port, 50000);
  EXPECT_FALSE(saved().MCP.Enabled);
  EXPECT_TRUE(host->tasks.empty());  // the next start takes the port
  EXPECT_TRUE(mcp->calls.empty());

  config::Settings on = config::Default();
  on.MCP.Enabled = true;
  open(on);
  // The service's status still says not running here. What differs from the first half is the
  // saved Enabled setting, and that is enough to make applying a port restart the server.
  app->mcpPortDraft = 50001;
  app->applyMCPPort();
  EXPECT_TRUE(app->mcpBusy);
  EXPECT_TRUE(app->mcpApplyBusy);
  // Stop and start share one task, so the start can depend on the result of the stop.
  EXPECT_EQ(host->tasks, std::vector<std::string>{"mcp.restart"});
  host->Drain();
  EXPECT_EQ(saved().MCP.Port, 50001);
  EXPECT_EQ(mcp->calls, (std::vector<std::string>{"stop", "start"}));
  EXPECT_FALSE(app->mcpBusy);
  EXPECT_FALSE(app->mcpApplyBusy);

  mcp->calls.clear();
  mcp->stopErr = apperr::New("mcp", "mcp.stop", "refused");
  // The draft is still 50001, the port already saved, and applying it asks for a restart all the
  // same.
  app->applyMCPPort();
  host->Drain();
  EXPECT_EQ(mcp->calls, std::vector<std::string>{"stop"});
  EXPECT_EQ(app->errorCode(), "mcp");
}

TEST_F(MCPSection, TheTokenLineMasksUnlessRevealed) {
  const std::string bullets = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";
  EXPECT_EQ(mcpTokenLine(*app), bullets);  // hidden and never loaded

  app->setMCPTokenRevealed(true);
  EXPECT_EQ(host->tasks, std::vector<std::string>{"mcp.token"});
  EXPECT_EQ(mcpTokenLine(*app), "\u2026");  // until the load completes
  host->Drain();
  EXPECT_EQ(mcpTokenLine(*app), kSectionToken);

  app->setMCPTokenRevealed(false);
  // Revealing again therefore has to load the token anew.
  EXPECT_EQ(app->mcpToken, "");  // hiding forgets it
  EXPECT_EQ(mcpTokenLine(*app), bullets);

  // Copying while hidden loads it, copies it and shows its last four.
  host->tasks.clear();
  app->copyMCPToken();
  host->Drain();
  EXPECT_EQ(host->tasks, std::vector<std::string>{"mcp.token"});
  EXPECT_EQ(host->copied.back(), kSectionToken);
  EXPECT_EQ(app->toastMsg(), locales::SettingsMCPCopied());
  EXPECT_EQ(mcpTokenLine(*app), bullets + "wxyz");
  // A held token is copied without asking the service again.
  app->copyMCPToken();
  // Still the one task from the first copy. The second copy needs no Drain() because the token was
  // already held.
  EXPECT_EQ(host->tasks.size(), 1u);
  EXPECT_EQ(host->copied.size(), 2u);

  // A short held token shows no tail.
  app->mcpToken = "abcd";
  EXPECT_EQ(mcpTokenLine(*app), bullets);
}

TEST_F(MCPSection, RotationShowsTheNewTokenInFull) {
  app->rotateMCPToken();
  EXPECT_TRUE(app->mcpBusy);
  EXPECT_TRUE(app->mcpRotateBusy);
  EXPECT_EQ(host->tasks, std::vector<std::string>{"mcp.token.rotate"});
  host->Drain();
  EXPECT_FALSE(app->mcpBusy);
  EXPECT_FALSE(app->mcpRotateBusy);
  EXPECT_TRUE(app->mcpTokenReveal);
  EXPECT_EQ(mcpTokenLine(*app), std::string(60, 'f') + "9876");
  EXPECT_EQ(app->toastMsg(), locales::SettingsMCPTokenRotated());
  // The literal pins the catalogue's English wording, which the comparison with the catalogue
  // entry alone cannot do.
  EXPECT_EQ(app->toastMsg(), "Access token rotated");
}

// One tokenErr fails all three routes in turn: reveal, copy and rotate. The error is reset between
// them so that each has to report its own.
TEST_F(MCPSection, TokenFailuresReachTheBannerAndHoldNothing) {
  mcp->tokenErr = apperr::New("mcp", "mcp.token", "credential store unavailable");
  app->setMCPTokenRevealed(true);
  host->Drain();
  EXPECT_EQ(app->errorCode(), "mcp");
  EXPECT_EQ(app->errorMsg(), locales::ErrorsMCP());
  EXPECT_EQ(app->mcpToken, "");

  app->ShowError(app->errorMsg(), "");
  app->copyMCPToken();
  host->Drain();
  EXPECT_EQ(app->errorCode(), "mcp");
  // The copy waits for the load, so a failed load must leave the clipboard alone.
  EXPECT_TRUE(host->copied.empty());

  app->ShowError(app->errorMsg(), "");
  app->rotateMCPToken();
  host->Drain();
  EXPECT_EQ(app->errorCode(), "mcp");
  EXPECT_FALSE(app->mcpBusy);
  EXPECT_FALSE(app->mcpRotateBusy);
}

TEST_F(MCPSection, CopyEndpointCopiesTheStatusEndpoint) {
  // Set after the window was opened, so the expected address can only come from asking the service
  // at the moment of copying.
  mcp->status.Endpoint = "http://127.0.0.1:50999/mcp";
  app->copyMCPEndpoint();
  EXPECT_EQ(host->copied.back(), "http://127.0.0.1:50999/mcp");
  EXPECT_EQ(app->toastMsg(), locales::SettingsMCPCopied());
}

TEST_F(MCPSection, WithoutAnAutomationServiceNothingRuns) {
  mcp = nullptr;
  open(config::Default());
  app->mcpPortDraft = 50000;
  app->setMCPEnabled(true);
  app->applyMCPPort();
  app->loadMCPToken();
  app->copyMCPToken();
  app->rotateMCPToken();
  app->copyMCPEndpoint();
  app->setMCPTokenRevealed(true);
  // The reveal switch itself still turns; only the load behind it is skipped.
  EXPECT_TRUE(app->mcpTokenReveal);
  EXPECT_TRUE(host->tasks.empty());
  EXPECT_TRUE(host->copied.empty());
  EXPECT_EQ(saved(), config::Default());
}

}  // namespace
}  // namespace larkspire::views
