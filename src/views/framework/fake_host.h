#pragma once

// A Host for tests of the view state and of the shell: records what the
// screens asked of the window and runs background work under the test's
// control. Work runs at once on the caller's thread (Inline) or on a thread
// of its own (Threads); completions and functions posted with OnMain wait in
// a queue until the test calls Drain, which runs them on the test's thread,
// each completion followed by a Refresh as the real host does.
// Test-only: include it from tests, never from the program.

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/context.h"
#include "views/framework/host.h"

namespace larkspire::views {

class FakeHost : public Host {
 public:
  // Deferred: work waits until the next Drain or RunOne, so a test can
  // cancel a task before its work has run.
  enum class Run { Inline, Threads, Deferred };

  explicit FakeHost(Run run = Run::Inline) : run_(run) {}
  ~FakeHost() override {
    Close();
    joinAll();
  }

  // ---- what the test sets ---------------------------------------------------
  base::Result<std::string> pickFolderAnswer = std::string();
  std::string locale = "en";
  base::Err terminalErr;   // what OpenTerminal returns
  base::Err setLocaleErr;  // what SetLocale returns (the locale stays when set)
  base::Err shortcutErr;   // what ApplyShortcut returns
  base::Err loginErr;      // what SetLaunchAtLogin returns (the login item stays when set)
  base::Result<std::string> saveFileAnswer = std::string();
  base::Result<std::string> pickFileAnswer = std::string();

  // ---- what the test reads --------------------------------------------------
  int refreshes = 0;
  int showSettings = 0;
  int closeSettings = 0;
  std::vector<std::string> tasks;  // names handed to Background, in order
  std::vector<std::string> themes;
  std::vector<std::string> copied;
  std::vector<std::string> clipboardFiles;  // the file references on the clipboard
  std::string clipboardImage;               // the picture bytes on the clipboard
  std::vector<std::string> copiedImages;
  std::vector<std::string> openedURLs;
  std::vector<std::string> pickFolderTitles;
  // The file dialogs asked: title, proposed name (empty for PickFile) and
  // the file-type filters.
  struct FileAsk {
    std::string title;
    std::string name;
    std::vector<std::string> exts;
  };
  std::vector<FileAsk> fileAsks;
  std::vector<std::string> revealed;
  std::vector<std::string> openedPaths;  // handed to OpenPath (the system's default application)
  std::vector<std::string> terminals;    // folders handed to OpenTerminal
  std::vector<std::string> setLocales;   // tags handed to SetLocale
  std::vector<std::pair<std::string, bool>> shortcuts;  // ApplyShortcut's arguments
  std::vector<config::LoggingSettings> loggings;        // ApplyLogging's argument
  bool loginItem = false;                               // what LaunchAtLogin reports

  // Runs every queued completion and posted function, waiting for running
  // work first. Returns how many completions ran.
  int Drain() {
    joinAll();
    int ran = 0;
    for (;;) {
      Item item;
      {
        std::lock_guard lock(mu_);
        if (queue_.empty()) break;
        item = std::move(queue_.front());
        queue_.pop_front();
      }
      if (item.completion) {
        if (closed_) continue;  // a closed window drops its completions
        item.completion();
        ++ran;
        Refresh();
      } else if (item.fn) {
        item.fn();
      }
    }
    return ran;
  }

  // Runs only the oldest queued completion or posted function, waiting for
  // running work first; false when nothing waits. Lets a test order the
  // completions of tasks that ran side by side.
  bool RunOne() {
    joinAll();
    Item item;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) return false;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    if (item.completion) {
      if (closed_) return true;
      item.completion();
      Refresh();
    } else if (item.fn) {
      item.fn();
    }
    return true;
  }
  // How many functions posted with OnMain wait for Drain; any thread.
  size_t Posted() {
    std::lock_guard lock(mu_);
    return std::count_if(queue_.begin(), queue_.end(), [](const Item& i) { return bool(i.fn); });
  }

  // How many completions and posted functions wait for Drain; any thread.
  size_t Queued() {
    std::lock_guard lock(mu_);
    return queue_.size();
  }

  // Closes the window: cancels every running task and drops completions
  // that arrive afterwards.
  void Close() {
    std::vector<CancelFunc> cancels;
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      cancels.swap(cancels_);
    }
    for (auto& c : cancels) c();
  }

  // ---- Host -----------------------------------------------------------------
  base::Err ApplyLogging(const config::LoggingSettings& logging) override {
    loggings.push_back(logging);
    return nullptr;
  }
  base::Err ApplyShortcut(std::string_view accelerator, bool enabled) override {
    shortcuts.emplace_back(accelerator, enabled);
    return shortcutErr;
  }
  void ApplyTheme(std::string_view theme) override { themes.emplace_back(theme); }
  std::string Autonym(std::string_view tag) override { return std::string(tag); }

  CancelFunc Background(std::string name, WorkFunc work, DoneFunc done) override {
    tasks.push_back(name);
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    {
      std::lock_guard lock(mu_);
      cancels_.push_back(cancel);
    }
    auto body = [this, ctx, work = std::move(work), done = std::move(done)]() mutable {
      base::Err err = work ? work(ctx) : nullptr;
      std::lock_guard lock(mu_);
      queue_.push_back(Item{[done = std::move(done), err] {
                              if (done) done(err);
                            },
                            {}});
    };
    if (run_ == Run::Inline) {
      body();
    } else if (run_ == Run::Deferred) {
      std::lock_guard lock(mu_);
      deferred_.push_back(std::move(body));
    } else {
      std::lock_guard lock(mu_);
      threads_.emplace_back(std::move(body));
    }
    return cancel;
  }

  std::vector<std::string> ClipboardFiles() override { return clipboardFiles; }
  std::string ClipboardImage() override { return clipboardImage; }
  std::string ClipboardText() override { return copied.empty() ? std::string() : copied.back(); }
  void CloseSettings() override { ++closeSettings; }
  void Copy(std::string_view text) override { copied.emplace_back(text); }
  // As a system clipboard: the file references replace what it held.
  void CopyFiles(const std::vector<std::string>& paths) override {
    if (paths.empty()) return;
    clipboardFiles = paths;
    clipboardImage.clear();
  }
  void CopyImage(std::string_view bytes) override { copiedImages.emplace_back(bytes); }
  std::vector<std::string> Languages() override { return {"en", "zh-Hans"}; }
  bool LaunchAtLogin() override { return loginItem; }
  std::string Locale() override { return locale; }
  void OnMain(std::function<void()> fn) override {
    if (!fn) return;
    std::lock_guard lock(mu_);
    queue_.push_back(Item{{}, std::move(fn)});
  }
  base::Err OpenPath(std::string_view path) override {
    openedPaths.emplace_back(path);
    return nullptr;
  }
  base::Err OpenTerminal(std::string_view folder) override {
    terminals.emplace_back(folder);
    return terminalErr;
  }
  base::Err OpenURL(std::string_view url) override {
    openedURLs.emplace_back(url);
    return nullptr;
  }
  base::Result<std::string> PickFile(std::string_view title,
                                     const std::vector<std::string>& exts) override {
    fileAsks.push_back({std::string(title), std::string(), exts});
    return pickFileAnswer;
  }
  base::Result<std::string> PickFolder(std::string_view title) override {
    pickFolderTitles.emplace_back(title);
    return pickFolderAnswer;
  }
  void Refresh() override { ++refreshes; }
  void Reveal(std::string_view path) override { revealed.emplace_back(path); }
  base::Result<std::string> SaveFile(std::string_view title, std::string_view name,
                                     const std::vector<std::string>& exts) override {
    fileAsks.push_back({std::string(title), std::string(name), exts});
    return saveFileAnswer;
  }
  base::Err SetLaunchAtLogin(bool enabled) override {
    if (loginErr) return loginErr;
    loginItem = enabled;
    return nullptr;
  }
  base::Err SetLocale(std::string_view tag) override {
    setLocales.emplace_back(tag);
    if (setLocaleErr) return setLocaleErr;
    locale = std::string(tag);
    return nullptr;
  }
  void ShowSettings() override { ++showSettings; }

 private:
  struct Item {
    std::function<void()> completion;
    std::function<void()> fn;
  };

  void joinAll() {
    for (;;) {
      std::function<void()> body;
      {
        std::lock_guard lock(mu_);
        if (deferred_.empty()) break;
        body = std::move(deferred_.front());
        deferred_.pop_front();
      }
      body();
    }
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mu_);
      threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
  }

  Run run_;
  std::mutex mu_;
  std::deque<Item> queue_;
  std::vector<CancelFunc> cancels_;
  std::vector<std::thread> threads_;
  std::deque<std::function<void()>> deferred_;
  bool closed_ = false;
};

// The same host with the second face: it can open more windows.
class FakeWindowHost : public FakeHost, public WindowHost {
 public:
  using FakeHost::FakeHost;

  int newWindows = 0;
  std::vector<std::string> repoWindows;  // paths opened in new windows

  void NewWindow() override { ++newWindows; }
  void OpenRepoInNewWindow(std::string path) override { repoWindows.push_back(std::move(path)); }
};

}  // namespace larkspire::views
