#pragma once

// Test-only: the Logs page over a real log folder written by the program's
// logger, on the feature alone or in the whole window (WholeWindow) alike.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "service/api/services.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_diagnostics.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {

// A window's view state over a real log folder written by the program's
// logger; background work runs at once, completions wait for Drain.
template <class Window>
class LogsPageOn : public ::testing::Test {
 protected:
  void SetUp() override { start(0, 0); }

  void start(int64_t maxBytes, int maxFiles) {
    while (host.Drain() > 0) {  // nothing of the previous window may be left to run
    }
    app.reset();
    diagnostics.reset();
    logs.reset();
    logs = std::make_unique<ScopedLogFolder>(dir.Join("logs"), maxBytes, maxFiles);
    ASSERT_EQ(logs->err(), nullptr);
    diagnostics = std::make_shared<FakeDiagnostics>(logs->logger());
    service::Services services;
    services.Diagnostics = diagnostics;
    app = Window::make(&host, config::Default(), services);
  }

  const logging::Logger& logger() const { return logs->logger(); }

  std::vector<std::string> fileNames() const {
    std::vector<std::string> out;
    const auto files = logger().Files();
    EXPECT_THAT(files, ::larkspire::testing::IsOk());
    if (files) {
      for (const auto& f : *files) out.push_back(f.Name);
    }
    return out;
  }

  bool showsLine(std::string_view text) const {
    for (const auto& line : app->logLines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  testing::TempDir dir;
  FakeHost host;
  std::unique_ptr<ScopedLogFolder> logs;
  std::shared_ptr<FakeDiagnostics> diagnostics;
  std::unique_ptr<typename Window::Record> app;
};

}  // namespace larkspire::views
