#pragma once

// Test-only: the pull request detail dialog over the real forge service,
// whose clients talk to a loopback server answering as GitHub or with
// GitLab's documented replies, tokens saved for both; on the feature alone
// (PartWindow) or in the whole window (WholeWindow).

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "testing/http_server.h"
#include "views/pullrequests/forge_app_fixture.h"

namespace larkspire::views {

// Pull request 7 of octo/hello on GitHub, merge request 133 of
// my-group/my-project on GitLab: their paths and the replies served.
struct DetailReplies {
  using Json = nlohmann::json;

  inline static const std::string kRepo = "/repos/octo/hello";
  inline static const std::string kPull = kRepo + "/pulls/7";
  inline static const std::string kHead = "0123456789abcdef0123456789abcdef01234567";
  inline static const std::string kLab = "/projects/my-group%2Fmy-project/merge_requests/133";

  static testing::CannedReply reply(const Json& body, int status = 200) {
    testing::CannedReply r;
    r.status = status;
    r.body = body.is_null() ? std::string() : body.dump();
    return r;
  }

  // Pull request 7 of octo/hello from branch "topic", open and mergeable.
  static Json githubPull() {
    return Json{
        {"number", 7},
        {"title", "Add the detail dialog"},
        {"body", "Shows one pull request."},
        {"state", "open"},
        {"merged", false},
        {"draft", false},
        {"mergeable", true},
        {"mergeable_state", "clean"},
        {"html_url", "https://github.com/octo/hello/pull/7"},
        {"user", {{"login", "octocat"}}},
        {"created_at", "2024-01-02T03:04:05Z"},
        {"updated_at", "2024-01-03T03:04:05Z"},
        {"head", {{"ref", "topic"}, {"sha", kHead}, {"repo", {{"full_name", "octo/hello"}}}}},
        {"base", {{"ref", "main"}, {"repo", {{"full_name", "octo/hello"}}}}}};
  }
};

// The window over the real Git and forge services, both forges' tokens
// saved, showing a repository of one commit and no remote until github()
// adds one.
template <class Window>
class PullDetailOn : public ForgeAppOn<Window>, protected DetailReplies {
 protected:
  using Base = ForgeAppOn<Window>;
  using Base::app_;
  using Base::host_;
  using Base::repo_;
  using Base::server_;

  void SetUp() override {
    this->start({{"github.com", "ghp-token"}, {"gitlab.com", "glpat-token"}});
  }

  // origin on GitHub, which answers with pull request 7 as given.
  void github(const Json& pull = githubPull()) {
    repo_.Git({"remote", "add", "origin", "https://github.com/octo/hello.git"});
    serve(pull);
    server_.On("GET", kRepo, reply({{"default_branch", "main"}}));
    server_.On("GET", kRepo + "/pulls?state=open&per_page=30&page=1&sort=updated&direction=desc",
               reply(Json::array({pull})));
    server_.On("GET", kPull + "/commits?per_page=100",
               reply(Json::array(
                   {{{"sha", kHead},
                     {"commit",
                      {{"message", "Draw the dialog\n\nbody"},
                       {"author", {{"name", "Mei"}, {"date", "2024-01-02T00:00:00Z"}}}}}}})));
    server_.On("GET", kPull + "/comments?per_page=50&sort=created&direction=asc",
               reply(Json::array({{{"user", {{"login", "reviewer"}}},
                                   {"body", "<b>why</b> \u202Etxt"},
                                   {"path", "src/a.cpp"},
                                   {"html_url", "https://github.com/octo/hello/pull/7#c1"},
                                   {"created_at", "2024-01-02T05:00:00Z"}}})));
    server_.On(
        "GET", kRepo + "/commits/" + kHead + "/check-runs?per_page=100",
        reply({{"total_count", 1},
               {"check_runs",
                {{{"name", "build"}, {"status", "completed"}, {"conclusion", "success"}}}}}));
    server_.On("PUT", kPull + "/merge",
               reply({{"merged", true}, {"sha", kHead}, {"message", "Pull Request merged"}}));
    server_.On("DELETE", kRepo + "/git/refs/heads/topic", reply(nullptr, 204));
    server_.On("POST", kPull + "/reviews", reply({{"id", 80}, {"state", "COMMENTED"}}));
  }
  void serve(const Json& pull) { server_.On("GET", kPull, reply(pull)); }

  void open(int64_t number) {
    app_->openPullRequestDetail(number);
    host_.Drain();
  }
};

}  // namespace larkspire::views
