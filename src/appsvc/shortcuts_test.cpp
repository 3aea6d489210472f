/*
 * Exercises Shortcuts against a fake shell that logs register and unregister calls and keeps the
 * callbacks it was given. The table test compares the call log and the applied accelerator after a
 * series of Apply calls, while the fixture tests press kept callbacks to see which handler runs. A
 * press can thus come late, after Close or after the service is destroyed. The last test runs
 * without a backend.
 */
#include "appsvc/shortcuts.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/coded_error.h"
#include "testing/log_capture.h"

namespace larkspire::appsvc {
namespace {

// A shell that records every call, keeps the callbacks it was given (so a
// test can press a shortcut, even one already unregistered) and refuses
// the accelerator "Refused".
class FakeBackend final : public ShortcutBackend {
 public:
  base::Err Register(const std::string& accelerator, std::function<void()> fired) override {
    calls.push_back("register " + accelerator);
    // The call is logged before the refusal, so a refused attempt still shows in calls; no
    // callback is stored for it.
    if (accelerator == "Refused") return refusal;
    callbacks[accelerator] = std::move(fired);
    return nullptr;
  }
  base::Err Unregister(const std::string& accelerator) override {
    calls.push_back("unregister " + accelerator);
    return nullptr;
  }
  // at throws for an accelerator that was never registered, so a mistaken press fails the test
  // instead of passing unnoticed.
  void Press(const std::string& accelerator) { callbacks.at(accelerator)(); }

  const base::Err refusal = base::New("already taken by another application");
  std::vector<std::string> calls;
  std::map<std::string, std::function<void()>> callbacks;
};

struct ShortcutsTest : ::testing::Test {
  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  testing::RecordingLogger log;
  // Members are built in declaration order, so backend and log must stand above shortcuts, which
  // takes both.
  Shortcuts shortcuts{backend, log.logger};
};

TEST_F(ShortcutsTest, ApplyReplacesAndClears) {
  struct Step {
    std::string accelerator;
    bool enabled;
    const char* code;  // null: succeeds
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> calls;
    std::string applied;
  };
  // Each case holds the steps, the whole expected call log and the accelerator left at the end. In
  // "replace" the second step drops L before it registers K, which makes three calls; "same twice"
  // shows that an unchanged accelerator is dropped and registered anew as well.
  const std::vector<Case> cases = {
      {"apply",
       {{"CmdOrCtrl+Shift+O", true, nullptr}},
       {"register CmdOrCtrl+Shift+O"},
       "CmdOrCtrl+Shift+O"},
      {"replace",
       {{"Ctrl+Alt+L", true, nullptr}, {"Ctrl+Alt+K", true, nullptr}},
       {"register Ctrl+Alt+L", "unregister Ctrl+Alt+L", "register Ctrl+Alt+K"},
       "Ctrl+Alt+K"},
      {"same twice",
       {{"Ctrl+Alt+L", true, nullptr}, {"Ctrl+Alt+L", true, nullptr}},
       {"register Ctrl+Alt+L", "unregister Ctrl+Alt+L", "register Ctrl+Alt+L"},
       "Ctrl+Alt+L"},
      {"empty accelerator clears",
       {{"Ctrl+Alt+L", true, nullptr}, {"", true, nullptr}},
       {"register Ctrl+Alt+L", "unregister Ctrl+Alt+L"},
       ""},
      {"disabled clears",
       {{"Ctrl+Alt+L", true, nullptr}, {"Ctrl+Alt+K", false, nullptr}},
       {"register Ctrl+Alt+L", "unregister Ctrl+Alt+L"},
       ""},
      {"disabled from the start", {{"Ctrl+Alt+L", false, nullptr}}, {}, ""},
      {"refused drops the previous too",
       {{"Ctrl+Alt+L", true, nullptr}, {"Refused", true, "shortcut"}},
       {"register Ctrl+Alt+L", "unregister Ctrl+Alt+L", "register Refused"},
       ""},
      {"after a refusal the next one registers",
       {{"Refused", true, "shortcut"}, {"Ctrl+Alt+L", true, nullptr}},
       {"register Refused", "register Ctrl+Alt+L"},
       "Ctrl+Alt+L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A backend per case keeps earlier calls out of the log. The service is destroyed only after
    // the checks, so the unregister call from its destructor is not part of the comparison.
    auto fresh = std::make_shared<FakeBackend>();
    Shortcuts s(fresh);
    for (const auto& step : c.steps) {
      base::Err err = s.Apply(step.accelerator, step.enabled, [] {});
      if (step.code) {
        testing::ExpectCodedError(err, step.code, "shortcuts.register", "");
        // Apply wraps the backend's error, and base::Is still finds the cause inside.
        EXPECT_TRUE(base::Is(err, fresh->refusal));
      } else {
        EXPECT_FALSE(err) << err.what();
      }
    }
    EXPECT_EQ(fresh->calls, c.calls);
    EXPECT_EQ(s.Applied(), c.applied);
  }
}

TEST_F(ShortcutsTest, PressRunsTheCurrentHandler) {
  std::vector<std::string> ran;
  ASSERT_FALSE(shortcuts.Apply("Ctrl+Alt+L", true, [&] { ran.push_back("first"); }));
  backend->Press("Ctrl+Alt+L");
  ASSERT_FALSE(shortcuts.Apply("Ctrl+Alt+L", true, [&] { ran.push_back("second"); }));
  backend->Press("Ctrl+Alt+L");
  // A failed registration still replaces the handler.
  EXPECT_TRUE(shortcuts.Apply("Refused", true, [&] { ran.push_back("third"); }));
  // The failed Apply has unregistered Ctrl+Alt+L, but its kept callback looks up the handler at
  // the time of the press and so runs "third".
  backend->Press("Ctrl+Alt+L");
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(log.handler->TakeLines(),
            (std::vector<std::string>{
                "INFO global shortcut registered accelerator=Ctrl+Alt+L",
                "INFO global shortcut registered accelerator=Ctrl+Alt+L",
                "WARN global shortcut registration failed accelerator=Refused "
                "err=already taken by another application",
            }));
}

TEST_F(ShortcutsTest, HandlerMayApplyAgain) {
  // The callback copies the handler under the lock and runs the copy after releasing it. Apply
  // takes the same mutex, so running it under the lock would deadlock, and the copy stays alive
  // while Apply replaces the stored handler.
  ASSERT_FALSE(shortcuts.Apply(
      "Ctrl+Alt+L", true, [&] { EXPECT_FALSE(shortcuts.Apply("Ctrl+Alt+K", true, nullptr)); }));
  backend->Press("Ctrl+Alt+L");
  EXPECT_EQ(shortcuts.Applied(), "Ctrl+Alt+K");
}

TEST_F(ShortcutsTest, CloseUnregistersAndSilencesLatePresses) {
  int ran = 0;
  ASSERT_FALSE(shortcuts.Apply("Ctrl+Alt+L", true, [&] { ++ran; }));
  shortcuts.Close();
  // The state still exists here, but Close has emptied its handler, so the kept callback has
  // nothing to run.
  backend->Press("Ctrl+Alt+L");
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(shortcuts.Applied(), "");
  EXPECT_EQ(backend->calls,
            (std::vector<std::string>{"register Ctrl+Alt+L", "unregister Ctrl+Alt+L"}));
}

TEST_F(ShortcutsTest, PressAfterTheServiceIsGoneRunsNothing) {
  int ran = 0;
  {
    Shortcuts shortLived(backend);
    ASSERT_FALSE(shortLived.Apply("Ctrl+Alt+K", true, [&] { ++ran; }));
  }
  // The service held the only shared_ptr to its state. The callback has just a weak_ptr, whose
  // lock now yields null.
  backend->Press("Ctrl+Alt+K");
  EXPECT_EQ(ran, 0);
}

TEST(ShortcutsWithoutBackend, RegistrationFailsAndClearingSucceeds) {
  testing::RecordingLogger log;
  Shortcuts shortcuts(nullptr, log.logger);
  base::Err err = shortcuts.Apply("CmdOrCtrl+Shift+O", true, [] {});
  testing::ExpectCodedError(err, "shortcut", "shortcuts.register", "");
  EXPECT_TRUE(base::Is(err, NoShortcutBackend));
  EXPECT_EQ(shortcuts.Applied(), "");
  // Apply returns success for an empty or disabled shortcut before it tries to register, so only
  // the first call leaves a log line.
  EXPECT_FALSE(shortcuts.Apply("", true, [] {}));
  EXPECT_FALSE(shortcuts.Apply("CmdOrCtrl+Shift+O", false, [] {}));
  shortcuts.Close();
  EXPECT_EQ(
      log.handler->TakeLines(),
      std::vector<std::string>{"WARN global shortcut registration failed "
                               "accelerator=CmdOrCtrl+Shift+O err=no global shortcut facility"});
}

}  // namespace
}  // namespace larkspire::appsvc
