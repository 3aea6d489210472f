/*
 * Fills a temporary repository's hooks folder with a known set of files, opens the repository
 * through the base fixture and loads the hooks list before each test body runs. Tests then act
 * through the app and check the result in its state or in the mode bits on disk.
 */
#pragma once

// Test-only: Git hooks over a real repository, on the feature alone or in
// the whole window alike.

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_repo.h"

namespace larkspire::views {

template <class Base>
class HooksRepoTestOn : public Base {
 protected:
  using Base::app_;
  using Base::host_;
  using Base::open;

  void SetUp() override {
    repo_.CommitFile("a.txt", "a\n", "a");
    hooks_ = repo_.Path(".git/hooks");
    std::filesystem::create_directories(hooks_);
    // Git can copy sample scripts into a new repository; the folder is emptied so that the lists
    // hold just what is written below.
    for (const auto& e : std::filesystem::directory_iterator(hooks_))
      std::filesystem::remove(e.path());
    write("pre-commit", "#!/bin/sh\r\nexit 0\r\n", 0755);
    write("pre-push.sample", "#!/bin/sh\nexit 0\n", 0644);
    write("commit-msg.sample", "#!/bin/sh\nexit 0\n", 0600);
    write(".DS_Store", "x", 0644);
    open(repo_.Root());
    app_->openHooks();
    host_.Drain();
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  }
  void write(const std::string& name, const std::string& text, mode_t mode) {
    repo_.Write(".git/hooks/" + name, text);
    ::chmod((hooks_ + "/" + name).c_str(), mode);
  }
  mode_t mode(const std::string& name) {
    // lstat reads the entry itself, so a link gives its own mode, not its target's.
    struct stat st {};
    ::lstat((hooks_ + "/" + name).c_str(), &st);
    return st.st_mode & 07777;
  }
  model::Hook hook(const std::string& name) {
    for (const auto& h : app_->gitHooks) {
      if (h.Name == name) return h;
    }
    // A name not in the list still gives a disabled hook with the path it would have, which lets a
    // test act on a missing script.
    return {name, hooks_ + "/" + name, false};
  }

  testing::TempRepo repo_;
  std::string hooks_;
};

}  // namespace larkspire::views
