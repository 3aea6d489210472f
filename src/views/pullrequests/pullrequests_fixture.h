#pragma once

// Test-only: the pull request list, the create dialog and the forge tokens
// section over the real forge service, whose clients talk to a loopback
// server standing in for GitHub, on a repository whose origin is on GitHub;
// on the feature alone (PartWindow) or in the whole window (WholeWindow).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testing/http_server.h"
#include "views/pullrequests/forge_app_fixture.h"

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
struct FakeGitHub : testing::HTTPServer, GitHubPulls {
  using Json = nlohmann::json;

  std::mutex mu;
  int open = 2;
  std::vector<int> repeated;  // numbers every later page lists again, in place of its last ones
  int createStatus = 201;

  FakeGitHub() {
    SetHandler([this](const testing::RecordedRequest& r) -> std::optional<testing::CannedReply> {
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
};

// The window over the real Git and forge services, GitHub's token saved,
// showing a repository of one commit whose origin is octo/hello on GitHub.
template <class Window>
class PullRequestsOn : public ForgeAppOn<Window, FakeGitHub>, protected GitHubPulls {
 protected:
  using Base = ForgeAppOn<Window, FakeGitHub>;
  using Base::app_;
  using Base::host_;

  void SetUp() override {
    this->repo_.Git({"remote", "add", "origin", "https://github.com/octo/hello.git"});
    this->start({{"github.com", kToken}});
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

  FakeGitHub& github_ = this->server_;
};

}  // namespace larkspire::views
