#pragma once

// Test-only: a window's record over the real Git and forge services, whose
// clients talk to a loopback server, on the feature alone (PartWindow) or in
// the whole window (WholeWindow).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/secrets.h"
#include "service/forge/forge.h"
#include "service/service_fixture.h"
#include "testing/http_server.h"
#include "testing/log_capture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_host.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {

// Server is the loopback forge: an HTTPServer, or one that answers by
// itself. The repository holds one commit once start() ran.
template <class Window, class Server = testing::HTTPServer>
class ForgeAppOn : public ::testing::Test {
 protected:
  // Host names and the token saved for each.
  using Tokens = std::vector<std::pair<std::string, std::string>>;

  ForgeAppOn() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {}

  // Commits README.md, saves the tokens and shows the repository in the
  // window, the forge taking its providers from the window's settings.
  void start(const Tokens& tokens) {
    repo_.CommitFile("README.md", "hello\n", "Describe the project");
    svc_ = service::NewTestService(nullptr, nullptr, {});
    svc_.git->SetOnRepoChange({});
    forge_ = service::NewForge(svc_.git, secrets_, log_.logger);
    const std::string root = server_.url();
    forge_->SetBaseURL([root](std::string_view, std::string_view) { return root; });
    for (const auto& [host, token] : tokens) ASSERT_EQ(forge_->SetToken(host, token), nullptr);
    service::Services services;
    services.Git = svc_.git;
    services.Forge = forge_;
    app_ = Window::make(&host_, config::Default(), services);
    forge_->SetProviderOverrides([this] { return app_->settings().Git.ForgeProviders; });
    host_.Drain();
    ASSERT_TRUE(openIn(*app_, repo_.Root()));
    host_.Drain();
    ASSERT_TRUE(app_->gitRepo.has_value());
  }

  // The requests as "METHOD target", from the given one on.
  std::vector<std::string> sent(size_t from = 0) const {
    std::vector<std::string> out;
    const auto all = server_.Requests();
    for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].method + " " + all[i].target);
    return out;
  }
  size_t count() const { return server_.Requests().size(); }
  static size_t countOf(const std::vector<std::string>& reqs, const std::string& want) {
    return static_cast<size_t>(std::count(reqs.begin(), reqs.end(), want));
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::TempRepo repo_;
  Server server_;
  std::shared_ptr<platform::Secrets> secrets_ = platform::NewMemorySecrets();
  testing::RecordingLogger log_;
  service::TestService svc_;
  std::shared_ptr<service::Forge> forge_;
  FakeHost host_;
  std::unique_ptr<typename Window::Record> app_;
};

}  // namespace larkspire::views
