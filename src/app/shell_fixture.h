/*
 * Builds an App by hand, without calling ready, so tests can drive its methods directly. Start
 * wires settings, logs, database, runner and services in dependency order, then installs a window
 * backend. Windows the shell opens through the fake backend stay listed there for inspection.
 * Completions go through the queue in exec, and Stop ends it all.
 */
#pragma once

// Test helpers for the shell: fake windows that record what the shell does
// to them, and a shell with real services over an in-memory database.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/session_host.h"
#include "app/shell_app.h"
#include "base/file.h"
#include "testing/executor.h"
#include "testing/isolation.h"

namespace larkspire::app {

struct FakeWindow : WindowHandle {
  WindowSpec spec;
  int updates = 0;
  bool destroyed = false, visible = false;
  std::function<bool()> closeHandler;
  std::function<void()> closedHandler;
  // A close handler returning false leaves the window open. destroyed is set before closedHandler
  // runs, so the handler already sees isDestroyed as true.
  void close() override {
    if (closeHandler && !closeHandler()) return;
    destroyed = true;
    if (closedHandler) closedHandler();
  }
  void focus() override {}
  void hide() override { visible = false; }
  bool isDestroyed() const override { return destroyed; }
  bool isFocused() const override { return false; }
  bool isVisible() const override { return visible; }
  void* native() override { return nullptr; }
  void onClose(std::function<bool()> h) override { closeHandler = std::move(h); }
  void onClosed(std::function<void()> h) override { closedHandler = std::move(h); }
  // The handler is dropped and isFocused stays false, so focus() never reports a focus change to
  // the shell.
  void onFocus(std::function<void()>) override {}
  void setTitle(const std::string&) override {}
  void show() override { visible = true; }
  // Runs fn at once on the caller's thread instead of posting it. An empty fn still counts as a
  // redraw, so update({}) raises updates by 1.
  void update(std::function<void()> fn) override {
    if (fn) fn();
    ++updates;
  }
};

struct FakeBackend : WindowBackend {
  std::vector<std::shared_ptr<FakeWindow>> opened;
  std::shared_ptr<WindowHandle> open(const WindowSpec& spec) override {
    auto w = std::make_shared<FakeWindow>();
    w->spec = spec;
    opened.push_back(w);
    return w;
  }
};

// A shell as ready leaves it, with fake windows unless windows is given.
struct ShellHarness {
  // A failed ASSERT returns only from Start, leaving later members null while the test continues.
  // No session is opened and menuReady stays false.
  void Start(const std::string& name, std::shared_ptr<WindowBackend> windows = nullptr) {
    dir = testing::IsolationRoot() + "/shell-" + name;
    ASSERT_FALSE(base::MkdirAll(dir, 0700));
    shell = std::make_shared<App>();
    shell->cfg = config::Store::Open(dir + "/settings.json").Store;
    auto logs = logging::Setup(dir + "/logs", logging::Level::Info, 0, 0, false);
    ASSERT_TRUE(logs);
    shell->logs = *logs;
    shell->logger = *logs;
    auto db = store::DB::Open(base::Context::Background(), std::string(store::kMemoryPath));
    ASSERT_TRUE(db);
    shell->db = *db;
    shell->runner = task::Runner::New({});
    exec = std::make_shared<testing::QueueExecutor>();
    shell->mainExec = exec;
    // The keyring of the machine is never touched: secrets live in memory.
    shell->services = appsvc::NewContainer(shell->cfg, shell->db, *shell->logs, shell->runner,
                                           "0.0.0-test", {}, {}, platform::Paths{},
                                           {.Secrets = platform::NewMemorySecrets(),
                                            .Notify = nullptr,
                                            .Shortcuts = nullptr,
                                            .OpenFolder = nullptr});
    backend = std::make_shared<FakeBackend>();
    // When windows is given, backend still exists but its opened list stays empty.
    shell->backend = windows ? windows : backend;
    shell->shellHost = std::make_unique<SessionHost>(shell, std::weak_ptr<Session>());
  }
  void Stop() {
    // Stopped before the runner closes, so tasks don't wait on completions nobody will run. Needs
    // a Start that succeeded.
    exec->Stop();
    shell->shutdownWindows();
    (void)shell->runner->Close(std::chrono::seconds(3));
  }

  std::string dir;
  std::shared_ptr<App> shell;
  std::shared_ptr<testing::QueueExecutor> exec;
  std::shared_ptr<FakeBackend> backend;
};

}  // namespace larkspire::app
