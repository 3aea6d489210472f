#pragma once

// Test-only: the pull request list, the create dialog and the forge tokens
// section over the real forge service, whose clients talk to a loopback
// server standing in for GitHub, on a repository whose origin is on GitHub;
// on the feature alone (PartWindow) or in the whole window (WholeWindow).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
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

// The GitHub repository octo/hello the list tests talk to: its token, its
// paths and the replies it answers with.
struct GitHubPulls {
  static constexpr const char* kToken = "ghp-s3cr3t-token-value";
  static constexpr const char* kRepoPath = "/repos/octo/hello";

  static std::string listTarget(int page) {
    return std::string(kRepoPath) + "/pulls?state=open&per_page=30&page=" + std::to_string(page) +
           "&sort=updated&direction=desc";
  }

  static nlohmann::json pull(int number, std::string title = "") {
    return nlohmann::json{
        {"number", number},
        {"title", title.empty() ? "Change " + std::to_string(number) : title},
        {"state", "open"},
        {"draft", false},
        {"html_url", "https://github.com/octo/hello/pull/" + std::to_string(number)},
        {"updated_at", "2024-01-02T03:04:05Z"},
        {"user", {{"login", "octocat"}}},
        {"head", {{"ref", "topic"}, {"sha", " "}}},
        {"base", {{"ref", "main"}}}};
  }

  static testing::CannedReply json(const nlohmann::json& body, int status = 200) {
    testing::CannedReply r;
    r.status = status;
    r.body = body.dump();
    return r;
  }
};

// A GitHub of `open` open pull requests, numbered 1.., newest first, with
// one passing and one failing check run on every head.
struct FakeGitHub : GitHubPulls {
  using Json = nlohmann::json;

  testing::HTTPServer server;
  std::mutex mu;
  int open = 2;
  std::vector<int> repeated;  // numbers every later page lists again, in place of its last ones
  int createStatus = 201;

  FakeGitHub() {
    server.SetHandler(
        [this](const testing::RecordedRequest& r) -> std::optional<testing::CannedReply> {
          std::lock_guard lock(mu);
          const std::string path = r.path();
          if (r.method == "GET" && path == kRepoPath) return json({{"default_branch", "develop"}});
          if (r.method == "GET" && path == std::string(kRepoPath) + "/pulls") {
            const std::string q = r.query();
            const int page = std::stoi(q.substr(q.find("page=", q.find("per_page") + 8) + 5));
            Json list = Json::array();
            for (int n = (page - 1) * 30 + 1; n <= std::min(open, page * 30); ++n)
              list.push_back(pull(n));
            if (page > 1) {
              for (size_t i = 0; i < repeated.size() && !list.empty(); ++i) {
                list.erase(list.size() - 1);
              }
              for (int n : repeated) list.push_back(pull(n));
            }
            return json(list);
          }
          if (r.method == "GET" && path.starts_with(std::string(kRepoPath) + "/pulls/")) {
            const int n = std::stoi(path.substr(path.rfind('/') + 1));
            Json p = pull(n);
            p["head"]["sha"] = "abc" + std::to_string(n);
            return json(p);
          }
          if (r.method == "GET" && path.find("/check-runs") != std::string::npos) {
            return json({{"total_count", 2},
                         {"check_runs",
                          {{{"name", "build"},
                            {"status", "completed"},
                            {"conclusion", "success"},
                            {"html_url", "https://github.com/octo/hello/runs/1"}},
                           {{"name", "lint"},
                            {"status", "completed"},
                            {"conclusion", "failure"},
                            {"html_url", ""}}}}});
          }
          if (r.method == "POST" && path == std::string(kRepoPath) + "/pulls") {
            if (createStatus != 201) {
              return json({{"message", "Validation Failed"}}, createStatus);
            }
            return json(pull(77, "Created"), 201);
          }
          return std::nullopt;
        });
  }

  // The requests as "METHOD target", from the given one on.
  std::vector<std::string> sent(size_t from = 0) const {
    std::vector<std::string> out;
    const auto all = server.Requests();
    for (size_t i = from; i < all.size(); ++i) out.push_back(all[i].method + " " + all[i].target);
    return out;
  }
  size_t count() const { return server.Requests().size(); }
};

// The window over the real Git and forge services, GitHub's token saved,
// showing a repository of one commit whose origin is octo/hello on GitHub.
template <class Window>
class PullRequestsOn : public ::testing::Test, protected GitHubPulls {
 protected:
  PullRequestsOn() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {}

  void SetUp() override {
    repo_.CommitFile("README.md", "hello\n", "Describe the project");
    repo_.Git({"remote", "add", "origin", "https://github.com/octo/hello.git"});
    svc_ = service::NewTestService(nullptr, nullptr, {});
    svc_.git->SetOnRepoChange({});
    forge_ = service::NewForge(svc_.git, secrets_, log_.logger);
    const std::string root = github_.server.url();
    forge_->SetBaseURL([root](std::string_view, std::string_view) { return root; });
    ASSERT_EQ(forge_->SetToken("github.com", kToken), nullptr);
    service::Services services;
    services.Git = svc_.git;
    services.Forge = forge_;
    app_ = Window::make(&host_, config::Default(), services);
    forge_->SetProviderOverrides([this] { return app_->settings.Git.ForgeProviders; });
    host_.Drain();
    ASSERT_TRUE(openIn(*app_, repo_.Root()));
    host_.Drain();
    ASSERT_TRUE(app_->gitRepo.has_value());
  }

  void open() {
    app_->openPullRequests();
    host_.Drain();
  }

  std::vector<int64_t> numbers() const {
    std::vector<int64_t> out;
    for (const auto& pr : app_->forgeInfo.Items) out.push_back(pr.Number);
    return out;
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::TempRepo repo_;
  FakeGitHub github_;
  std::shared_ptr<platform::Secrets> secrets_ = platform::NewMemorySecrets();
  testing::RecordingLogger log_;
  service::TestService svc_;
  std::shared_ptr<service::Forge> forge_;
  FakeHost host_;
  std::unique_ptr<typename Window::Record> app_;
};

}  // namespace larkspire::views
