#pragma once

// What the forge service tests share: a real repository opened by a real Git
// service, remotes added with git, tokens in the in-memory credential store,
// a recording logger, and the loopback server standing in for every forge
// (reached through the service's API-root hook).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forge/forge_fixture.h"
#include "service/forge/forge.h"
#include "service/service_fixture.h"
#include "testing/log_capture.h"

namespace larkspire::service {

class ForgeServiceFixture : public ServiceRepoFixture {
 protected:
  static constexpr const char* kToken = "tok-s3cr3t-value";
  static constexpr const char* kGitHubURL =
      "https://github.com/octokit-fixture-org/hello-world.git";

  void SetUp() override {
    repo_.CommitFile("README.md", "hello\n", "first");
    ASSERT_NO_FATAL_FAILURE(open());
    forge_ = newForge(secrets_);
  }

  // A forge service over the fixture's Git service whose clients talk to the
  // loopback server.
  std::shared_ptr<Forge> newForge(std::shared_ptr<ForgeSecrets> secrets) {
    auto f = NewForge(git_, std::move(secrets), log_.logger);
    const std::string root = fake_.server.url();
    f->SetBaseURL([root](std::string_view, std::string_view) { return root; });
    return f;
  }

  void addRemote(const std::string& name, const std::string& url) {
    repo_.Git({"remote", "add", name, url});
  }

  // origin on the host of url, with a token stored for that host.
  void forgeRemote(const std::string& url, const std::string& host) {
    addRemote("origin", url);
    ASSERT_EQ(forge_->SetToken(host, kToken), nullptr);
    log_.handler->TakeLines();
  }

  // The requests the fake forge got, as "METHOD target".
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& r : fake_.server.Requests()) out.push_back(r.method + " " + r.target);
    return out;
  }

  forge::testsupport::FakeForge fake_;
  std::shared_ptr<platform::Secrets> secrets_ = platform::NewMemorySecrets();
  testing::RecordingLogger log_;
  std::shared_ptr<Forge> forge_;
};

}  // namespace larkspire::service
