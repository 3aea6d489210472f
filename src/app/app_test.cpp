/*
 * Exercises the shell from its pure helpers up to whole windows. The first tests call free
 * functions and a bare Session directly. The ShellTest ones start a shell on a fake window
 * backend, and the test's own thread plays the main thread: work posted by other threads runs when
 * the test takes it with exec->RunNext. That is why a test that waits for another thread runs the
 * queue in a loop before it reads the future.
 */
#include "views/app.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <future>

#include "app/deep_links.h"
#include "app/native_window.h"
#include "app/run_lock.h"
#include "app/session_host.h"
#include "app/shell_app.h"
#include "app/shell_fixture.h"
#include "apperr/error.h"
#include "base/file.h"
#include "locales/catalog_gen.h"
#include "testing/executor.h"
#include "testing/isolation.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "testing/wait.h"
#include "views/framework/framework_part.h"

namespace larkspire::app {
namespace {

// Rows run through the parser and then the route choice. A host outranks the path, so
// home/anything still gives /workbench. With three slashes the host is empty and the path counts,
// its outer slashes trimmed: /workspace/ becomes workspace, then /workspace.
TEST(DeepLinks, RouteTable) {
  struct Case {
    const char* url;
    const char* route;
  } cases[] = {
      {"larkspire://home", "/workbench"},
      {"larkspire://home/anything", "/workbench"},
      {"larkspire://", "/workbench"},
      {"larkspire:///", "/workbench"},
      {"larkspire://logs", "/logs"},
      {"larkspire://about/ignored/path", "/about"},
      {"larkspire:///workspace/", "/workspace"},
      {"larkspire://Home", "/Home"},  // case-sensitive: the not-found page
  };
  for (const auto& c : cases) {
    auto link = ParseDeepLink(c.url);
    ASSERT_TRUE(link) << c.url;
    EXPECT_EQ(DeepLinkRoute(*link), c.route) << c.url;
  }
}

TEST(DeepLinks, ArgumentPrefixIsExact) {
  EXPECT_TRUE(IsDeepLinkArg("larkspire://"));
  EXPECT_TRUE(IsDeepLinkArg("larkspire://logs"));
  // ParseDeepLink would take this form and read logs as a path, but an argument needs the two
  // slashes; without them LaunchPaths counts it as a folder name.
  EXPECT_FALSE(IsDeepLinkArg("larkspire:logs"));
  EXPECT_FALSE(IsDeepLinkArg("larkspire:/"));
  EXPECT_FALSE(IsDeepLinkArg("/home/user/repo"));
  EXPECT_FALSE(IsDeepLinkArg("LARKSPIRE://logs"));
}

// Relative names are joined to the working directory and cleaned, so ../other/ from /work/dir
// becomes /work/other. After -- a leading dash no longer marks an option, yet a link is still left
// out. Blanks and line breaks inside a name are kept.
TEST(DeepLinks, LaunchPathsAreTheArgumentsThatAreNeitherLinksNorOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> paths;
  } cases[] = {
      {{}, {}},
      {{"repo"}, {"/work/dir/repo"}},
      {{"../other/", "/abs/x"}, {"/work/other", "/abs/x"}},
      {{"larkspire://logs", "-v", "--flag", ""}, {}},
      {{"--", "-dash", "larkspire://x"}, {"/work/dir/-dash"}},
      {{" lead blank", "new\nline"}, {"/work/dir/ lead blank", "/work/dir/new\nline"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LaunchPaths(c.args, "/work/dir"), c.paths) << ::testing::PrintToString(c.args);
  }
}

// The texts reach different checks of the parser: a foreign scheme, a blank or control character,
// a broken percent escape in the path, and a user name in the host.
TEST(DeepLinks, RejectsOtherSchemesAndBadText) {
  for (const char* url : {"https://home", "larkspire://lo gs", "larkspire://x/%zz",
                          "larkspire://user@host", "larkspire://a\nb"}) {
    EXPECT_FALSE(ParseDeepLink(url)) << url;
  }
}

// The expected points match an offset from the area's corner that wraps at the free room plus one.
// In 1920 by 1040 the window leaves 640 and 240 to spare: 704 wraps at 641 to 63, and at 241 to
// 222. With the area starting at 1920, the wanted 96 lies 1824 to its left, which wraps to 99 and
// gives 2019.
TEST(CascadedOnArea, AWindowStaysOnTheAvailableArea) {
  const QSize size(1280, 800);
  struct Case {
    const char* name;
    QRect area;
    QPoint wanted, want;
  } cases[] = {
      {"fits", {0, 0, 1920, 1040}, {96, 96}, {96, 96}},
      {"past the bottom edge", {0, 0, 1920, 1040}, {352, 352}, {352, 111}},
      {"past both edges", {0, 0, 1920, 1040}, {704, 704}, {63, 222}},
      {"area below a top panel", {0, 32, 1920, 1048}, {96, 96}, {96, 96}},
      {"left of the area", {1920, 0, 1920, 1080}, {96, 96}, {2019, 96}},
      {"screen smaller than the window", {0, 0, 1024, 768}, {96, 96}, {0, 0}},
  };
  for (const Case& c : cases) {
    const QPoint got = cascadedOnArea(c.area, size, c.wanted);
    EXPECT_EQ(got, c.want) << c.name;
    if (c.area.width() >= size.width() && c.area.height() >= size.height()) {
      EXPECT_TRUE(c.area.contains(QRect(got, size))) << c.name;
    }
  }
}

// The first time is 22:13:20 in UTC; a zone 3600 seconds east shows it as 23:13:20+01:00, and the
// nanoseconds do not appear. The second case puts a quote, a backslash, a line break and a control
// byte into the version, each of which has to come out escaped.
TEST(RunLock, OneLineOfJSONInKeyOrder) {
  auto t = base::Time::FromUnix(1700000000, 123456789).In(3600);
  EXPECT_EQ(RunLockContent(42, "", t),
            R"({"pid":42,"version":"","startedAt":"2023-11-14T23:13:20+01:00"})");
  EXPECT_EQ(RunLockContent(7, "1.0 \"b\"\\\n\x01", base::Time::FromUnix(0, 0)),
            R"({"pid":7,"version":"1.0 \"b\"\\\n\u0001","startedAt":"1970-01-01T00:00:00Z"})");
}

TEST(RunLock, StaleLockIsReportedAndReplaced) {
  // The path is cleared first, since a file left from an earlier run would make the first call
  // report a stale lock.
  std::string path = testing::IsolationRoot() + "/run.lock.test";
  ::unlink(path.c_str());
  EXPECT_FALSE(DetectAndWriteRunLock(path, "first", {}));
  EXPECT_TRUE(DetectAndWriteRunLock(path, "second", {}));
  EXPECT_EQ(base::ReadFile(path).value_or(""), "second");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LoggingLevel, ExactLowerCaseNamesOnly) {
  EXPECT_EQ(LevelFromSetting("debug"), logging::Level::Debug);
  EXPECT_EQ(LevelFromSetting("warn"), logging::Level::Warn);
  EXPECT_EQ(LevelFromSetting("error"), logging::Level::Error);
  for (const char* other : {"Warn", "info", "", "DEBUG", "warning"}) {
    EXPECT_EQ(LevelFromSetting(other), logging::Level::Info) << other;
  }
}

// SafeCall catches whatever the work throws, so an exception comes back as an ordinary error. Just
// the start of the message is compared, because more text may follow its first line. An empty Err
// converts to false and means success.
TEST(SafeCall, PanicBecomesError) {
  auto err = SafeCall(base::Context::Background(),
                      [](const base::Context&) -> base::Err { throw std::runtime_error("boom"); });
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.what().starts_with("panic: boom\n")) << err.what();
  EXPECT_FALSE(
      SafeCall(base::Context::Background(), [](const base::Context&) { return base::Err(); }));
}

// A null cancel function gets 0 without using up a number, so the first real one is 1. Untracking
// a forgets its function without calling it, and untracking 0 does nothing. The stop therefore
// runs b's function alone: the count is 10, where a's would have made it 11.
TEST(Session, TrackUntrackStop) {
  Session s;
  EXPECT_EQ(s.track(nullptr), 0u);
  int cancelled = 0;
  uint64_t a = s.track([&] { ++cancelled; });
  uint64_t b = s.track([&] { cancelled += 10; });
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  s.untrack(a);
  s.untrack(0);
  s.stopBackground();
  EXPECT_EQ(cancelled, 10);
  s.stopBackground();  // nothing left
  EXPECT_EQ(cancelled, 10);
}

class ShellTest : public ::testing::Test, public ShellHarness {
 protected:
  void SetUp() override { Start(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { Stop(); }
};

TEST_F(ShellTest, EightWindowsAtMostIdsNeverReusedCascade) {
  for (int i = 0; i < kMaxWindows; ++i) ASSERT_TRUE(shell->newSession({}, i == 0));
  EXPECT_FALSE(shell->newSession({}, false));
  EXPECT_EQ(backend->opened.size(), 8u);
  EXPECT_EQ(backend->opened[0]->spec.stateKey, "main");
  EXPECT_EQ(backend->opened[0]->spec.x, 0);
  EXPECT_EQ(backend->opened[1]->spec.stateKey, "window");
  // Windows are placed at id times 32 plus 64 on both axes: 2 * 32 + 64 = 128.
  EXPECT_EQ(backend->opened[1]->spec.x, 128);  // id 2
  EXPECT_EQ(backend->opened[1]->spec.y, 128);

  auto second = shell->sessions[1];
  second->window->close();
  EXPECT_TRUE(second->closed);
  // With one of the eight closed there is room again, but numbering goes on to 9 instead of
  // filling in the free 2, so the new window lands at 352.
  auto ninth = shell->newSession({}, false);
  ASSERT_TRUE(ninth);
  EXPECT_EQ(ninth->id, 9u);
  EXPECT_EQ(backend->opened.back()->spec.x, 9 * 32 + 64);
}

// Closing the last window merely hides it and keeps its session. Once quitting is set, the same
// call ends the session and takes it off the list.
TEST_F(ShellTest, LastWindowIsHiddenNotClosedUntilQuitting) {
  auto s = shell->newSession({}, true);
  ASSERT_TRUE(s);
  s->window->close();
  EXPECT_FALSE(s->closed);
  EXPECT_FALSE(s->window->isVisible());
  shell->quitting = true;
  s->window->close();
  EXPECT_TRUE(s->closed);
  EXPECT_TRUE(shell->sessions.empty());
}

// Each window has an AI service of its own: its agents ask the user in that
// window, and it ends when the window goes or the windows shut down.
TEST_F(ShellTest, AWindowsAIAsksInItsWindowAndEndsWithIt) {
  auto a = shell->newSession({}, true);
  auto b = shell->newSession({}, false);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->services->AI && b->services->AI);
  EXPECT_NE(a->services->AI, b->services->AI);
  EXPECT_EQ(a->views->services().AI, a->services->AI);

  auto ask = b->services->AI->permissionHandler();
  ASSERT_TRUE(ask);
  const model::PermissionRequest req{
      "Read file", "read", {"README.md"}, {{"yes", "Allow", "allow_once"}}};
  // The call blocks until the prompt is answered, and the prompt opens through work queued for
  // this thread. So it gets a thread of its own, while the loop below runs the queue until the
  // prompt is there.
  auto permission =
      std::async(std::launch::async, [ask, req] { return ask(base::Context::Background(), req); });
  while (!b->views->permissionOpen()) ASSERT_TRUE(exec->RunNext(std::chrono::seconds(10)));
  EXPECT_FALSE(a->views->permissionOpen());
  b->views->answerPermission("yes");
  EXPECT_EQ(permission.get(), "yes");

  // The agent's turn ends while its question is shown: the prompt closes.
  auto [turn, endTurn] = base::WithCancel(base::Context::Background());
  auto withdrawn =
      std::async(std::launch::async, [ask, req, turn = turn] { return ask(turn, req); });
  while (!b->views->permissionOpen()) ASSERT_TRUE(exec->RunNext(std::chrono::seconds(10)));
  // Ending the turn cancels the context that the call waits on. Closing the prompt is again work
  // for this thread's queue, and the answer is an empty string because no option was chosen.
  endTurn();
  while (b->views->permissionOpen()) ASSERT_TRUE(exec->RunNext(std::chrono::seconds(10)));
  EXPECT_EQ(withdrawn.get(), "");

  b->window->close();
  EXPECT_TRUE(b->services->AI->stopped());
  EXPECT_FALSE(a->services->AI->stopped());
  shell->shutdownWindows();
  EXPECT_TRUE(a->services->AI->stopped());
}

TEST_F(ShellTest, SettingsChangeRedrawsEveryWindowOtherwiseOnlyOne) {
  auto a = shell->newSession({}, true);
  auto b = shell->newSession({}, false);
  auto* wa = static_cast<FakeWindow*>(a->window.get());
  auto* wb = static_cast<FakeWindow*>(b->window.get());
  // Marks the current settings as already drawn, so the first refresh is an ordinary one for a
  // alone. The later Update moves the revision on, and the next refresh of a redraws b too: a
  // gains two updates in all, b one.
  shell->settingsRev = shell->cfg->Revision();
  int beforeA = wa->updates, beforeB = wb->updates;
  shell->refreshSession(a);
  EXPECT_EQ(wa->updates, beforeA + 1);
  EXPECT_EQ(wb->updates, beforeB);

  auto saved = shell->cfg->Update([](config::Settings& s) {
    s.Theme = "dark";
    return base::Err();
  });
  ASSERT_FALSE(saved.Err);
  shell->refreshSession(a);
  EXPECT_EQ(wa->updates, beforeA + 2);
  EXPECT_EQ(wb->updates, beforeB + 1);
  EXPECT_EQ(b->views->settings().Theme, "dark");
}

TEST_F(ShellTest, ASettingSavedInTheSettingsWindowReachesEveryWindow) {
  auto a = shell->newSession({}, true);
  auto b = shell->newSession({}, false);
  a->views->Preferences();
  ASSERT_TRUE(backend->opened.back()->spec.settings);
  auto settingsWindow = backend->opened.back();
  // This text is expected to be overwritten: taking new settings resets the draft, so its value at
  // the end shows that b really took them in.
  b->views->shortcutDraft = "typed, never submitted";

  a->views->setDensity("compact");
  // b took the new settings at a's redraw, without doing anything itself.
  EXPECT_EQ(b->views->settings().Density, "compact");
  EXPECT_EQ(b->views->shortcutDraft, "CmdOrCtrl+Shift+O");
  EXPECT_GT(settingsWindow->updates, 0);

  a->views->leaveSettings();
  EXPECT_TRUE(settingsWindow->destroyed);
  EXPECT_FALSE(a->views->settingsOpen);
  EXPECT_FALSE(a->ownerOfSettings);
}

TEST_F(ShellTest, CompletionOfClosedWindowIsDroppedAndWorkCancelled) {
  // Another window stays open, because the last one would merely be hidden on close.
  auto keep = shell->newSession({}, true);
  auto s = shell->newSession({}, false);
  std::promise<void> started;
  bool doneRan = false;
  base::Err workSaw;
  // Raised once the completion is gone, run or dropped: the windows' own
  // first loads (the recent list) may come before or after it.
  testing::Signal doneGone;
  // A shared_ptr built with a deleter calls it even for a null pointer, once the last owner goes.
  // It is moved into the completion below, so the test keeps no copy that would hold the signal
  // back.
  std::shared_ptr<void> guard(nullptr, [&doneGone](void*) { doneGone.Raise(); });
  shell->background(
      s, "git.fetch",
      [&](const base::Context& ctx) {
        started.set_value();
        ctx.WaitFor(std::chrono::seconds(20));  // until the window cancels it
        workSaw = ctx.Err();
        return ctx.Err();
      },
      [&doneRan, guard = std::move(guard)](const base::Err&) { doneRan = true; });
  // Waits until the work is really running; closing the window earlier might cancel it before it
  // could record what its context said.
  started.get_future().wait();
  s->window->close();
  ASSERT_TRUE(s->closed);
  // A zero wait just polls the signal. This thread has to run the queue in between, since the step
  // that drops the completion runs here.
  while (!doneGone.Wait(std::chrono::milliseconds(0))) {
    ASSERT_TRUE(exec->RunNext(std::chrono::seconds(10))) << "the fetch's completion never came";
  }
  EXPECT_FALSE(doneRan);
  EXPECT_TRUE(base::Is(workSaw, base::Canceled));
}

TEST_F(ShellTest, CompletionRunsOnMainThreadAndRedraws) {
  auto s = shell->newSession({}, true);
  auto* w = static_cast<FakeWindow*>(s->window.get());
  int before = w->updates;
  base::Err got;
  bool ran = false;
  auto cancel = shell->background(
      s, "git.status", [](const base::Context&) { return base::New("nope"); },
      [&](const base::Err& err) {
        ran = true;
        got = err;
      });
  // The window's own first loads (the recent list) may run before it.
  for (int i = 0; i < 10 && !ran; ++i) ASSERT_TRUE(exec->RunNext(std::chrono::seconds(10)));
  EXPECT_TRUE(ran);
  EXPECT_EQ(got.what(), "nope");
  EXPECT_GT(w->updates, before);
  cancel();  // after the end: harmless
}

// The approver and the permission handler run on threads of their own and
// reach a window's prompt through the main loop.
TEST_F(ShellTest, PromptsFromOtherThreadsReachTheActiveWindow) {
  auto noWindow = std::async(std::launch::async,
                             [this] { return shell->approveMCP(base::Context::Background(), {}); });
  // Without a window there are no first loads in the queue, so the step taken here is the
  // approver's question, which finds no window and answers no.
  ASSERT_TRUE(exec->RunNext(std::chrono::seconds(10)));
  ASSERT_OK_AND_ASSIGN(auto denied, noWindow.get());
  EXPECT_FALSE(denied);
  EXPECT_TRUE(shell->sessions.empty());  // no window is opened to ask

  auto s = shell->newSession({}, true);
  ASSERT_TRUE(s);
  auto approval = std::async(std::launch::async, [this] {
    return shell->approveMCP(base::Context::Background(),
                             {"a1", "git.fetch", "r1", "", "origin", ""});
  });
  while (!s->views->mcpApprovalOpen()) ASSERT_TRUE(exec->RunNext(std::chrono::seconds(10)));
  EXPECT_EQ(s->views->mcpApprovalReq().Remote, "origin");
  s->views->answerMCPApproval(true);
  EXPECT_EQ(approval.get(), true);

  auto permission = std::async(std::launch::async, [s] {
    return askWindowPermission(*s->views, base::Context::Background(),
                               {"Run tests", "execute", {}, {{"ok", "Allow", ""}}});
  });
  while (!s->views->permissionOpen()) ASSERT_TRUE(exec->RunNext(std::chrono::seconds(10)));
  s->views->answerPermission("ok");
  EXPECT_EQ(permission.get(), "ok");
  // Asked on the main thread: refused, which the handler reads as a rejection.
  EXPECT_EQ(askWindowPermission(*s->views, base::Context::Background(), {"Run tests", "", {}, {}}),
            "");
}

TEST_F(ShellTest, TheAutomationToolsFollowTheFocusedWindow) {
  auto a = shell->newSession({}, true);
  auto b = shell->newSession({}, false);
  ASSERT_TRUE(a && b);
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "first");
  // The repository is opened through a's own Git service, so b's service does not know the ID and
  // answers git_not_repo for it.
  ASSERT_OK_AND_ASSIGN(auto opened,
                       a->services->Git->Open(base::Context::Background(), repo.Root()));
  // The tools hold the binding, not one window's services, so this one object follows each change
  // of focus.
  mcp::GitSource tools(shell->services->mcpBinding);

  // The window opened last took the focus: the repository of the other one
  // is not open there.
  EXPECT_EQ(shell->services->mcpBinding->Snapshot().git, b->services->Git);
  auto status = tools.Status(base::Context::Background(), opened.ID);
  ASSERT_FALSE(status);
  EXPECT_EQ(apperr::CodeOf(status.error()), "git_not_repo");

  shell->setFocusedSession(a);
  EXPECT_EQ(shell->services->mcpBinding->Snapshot().files, a->services->Files);
  EXPECT_TRUE(tools.Status(base::Context::Background(), opened.ID));

  // Closing the focused window moves the tools to the one left.
  shell->quitting = true;
  a->window->close();
  EXPECT_EQ(shell->services->mcpBinding->Snapshot().git, b->services->Git);
}

TEST_F(ShellTest, TheAutomationServerStartsWhenEnabled) {
  // A port the system handed out a moment ago.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero in the cleared address, so bind lets the system choose a free one and
  // getsockname reads which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The socket is closed by now, which frees the port for the server. The number is turned from
  // network into host byte order for the settings.
  const int port = ntohs(addr.sin_port);

  shell->startAutomation();  // switched off: nothing starts
  EXPECT_FALSE(shell->services->MCP->Status().Running);

  ASSERT_FALSE(shell->cfg
                   ->Update([port](config::Settings& s) {
                     s.MCP.Enabled = true;
                     s.MCP.Port = port;
                     return base::Err();
                   })
                   .Err);
  shell->startAutomation();
  EXPECT_TRUE(testing::WaitUntil([&] { return shell->services->MCP->Status().Running; }))
      << shell->services->MCP->Status().LastError;
  EXPECT_EQ(shell->services->MCP->Status().Endpoint,
            "http://127.0.0.1:" + std::to_string(port) + "/mcp");
  shell->cleanup();
  EXPECT_FALSE(shell->services->MCP->Status().Running);
}

// A terminal that cannot start is logged and reaches the banner with the
// program and the reason, not as an unexplained failure.
TEST_F(ShellTest, ADesktopProgramThatFailsIsLoggedAndNamed) {
  testing::RecordingLogger log;
  shell->logger = log.logger;
  const std::string missing = dir + "/no-such-terminal";
  testing::ScopedEnv terminal("TERMINAL", missing.c_str());

  const base::Err err = shell->shellHost->OpenTerminal(dir);
  ASSERT_TRUE(err);
  EXPECT_EQ(apperr::CodeOf(err), apperr::codes::Desktop);
  EXPECT_NE(views::errorText(err).find(missing), std::string::npos) << views::errorText(err);
  const auto lines = log.handler->TakeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("WARN desktop.terminal")) << lines[0];
  EXPECT_NE(lines[0].find(missing), std::string::npos) << lines[0];
}

// Revealing a file answers later; when no file manager and no folder opener
// can show it, the window that asked says why and the log has it.
TEST_F(ShellTest, ARevealNothingCanShowReachesTheBanner) {
  testing::RecordingLogger log;
  shell->logger = log.logger;
  auto s = shell->newSession({}, true);
  // The address names a socket that does not exist, so no file manager can be asked and the reveal
  // has to fall back on xdg-open.
  const std::string noBus = "unix:path=" + dir + "/no-bus";
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", noBus.c_str());
  testing::ScopedEnv path("PATH", dir.c_str());  // no xdg-open there
  ASSERT_FALSE(base::WriteFileAtomic(dir + "/shown.txt", "x"));

  s->host->Reveal(dir + "/shown.txt");
  ASSERT_TRUE(testing::WaitUntil(
      [&] {
        // The answer arrives through Qt's event loop, which nothing else runs during the test, so
        // each poll processes the pending events.
        QCoreApplication::processEvents();
        return !s->views->errorMsg().empty();
      },
      std::chrono::seconds(10)));
  EXPECT_NE(s->views->errorMsg().find("xdg-open"), std::string::npos) << s->views->errorMsg();
  bool logged = false;
  for (const auto& line : log.handler->TakeLines()) {
    logged = logged || line.starts_with("WARN desktop.reveal");
  }
  EXPECT_TRUE(logged);
}

// A second launch opens no folder; the window names the ones it was given
// instead of dropping them in silence, and a link alone says nothing.
TEST_F(ShellTest, ASecondLaunchWithFoldersSaysTheyWereNotOpened) {
  auto s = shell->newSession({}, true);
  ASSERT_TRUE(s);
  shell->onSecondInstance({"larkspire://logs"}, "/work");
  EXPECT_EQ(s->views->toastMsg(), "");
  // The relative name is joined to the second launch's directory, /work, and the link between the
  // two folders is left out. Quotes keep a name with a blank apart from its neighbour.
  shell->onSecondInstance({"repo", "larkspire://home", "/abs/two words"}, "/work");
  EXPECT_EQ(s->views->toastMsg(),
            locales::ToastSecondLaunchFolders("\"/work/repo\", \"/abs/two words\""));
}

}  // namespace
}  // namespace larkspire::app
