#pragma once

// Test-only: the pull request dialogs over a real repository whose origin is
// on github.com and the real forge service talking to a loopback server; the
// server's answers for the list and for one pull request's detail. For the
// dialogs over their part alone (ForgePartTest) and in the whole window alike.

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/secrets.h"
#include "service/forge/forge.h"
#include "testing/http_server.h"
#include "testing/temp_repo.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/widgets/confirm_dialog.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/pullrequests/widgets/pull_detail_dialog.h"
#include "views/pullrequests/widgets/pullrequests_modal.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {

using Json = nlohmann::json;

inline testing::CannedReply cannedJSON(const Json& body) {
  testing::CannedReply r;
  r.body = body.dump();
  return r;
}

// Pull request n of the list; the second is a draft without a web page.
inline Json listedPull(int n, const std::string& title) {
  return Json{{"number", n},
              {"title", title},
              {"state", "open"},
              {"draft", n == 2},
              {"html_url", n == 2 ? "" : "https://github.com/octo/hello/pull/1"},
              {"user", {{"login", "octocat"}}},
              {"head", {{"ref", "topic"}, {"sha", "abc" + std::to_string(n)}}},
              {"base", {{"ref", "main"}}}};
}

// The list of two pull requests, their detail and their checks.
inline void answerPulls(testing::HTTPServer& server) {
  server.SetHandler([](const testing::RecordedRequest& r) -> std::optional<testing::CannedReply> {
    const std::string path = r.path();
    if (path == "/repos/octo/hello") return cannedJSON({{"default_branch", "main"}});
    if (path == "/repos/octo/hello/pulls") {
      // A title from a forge is plain text: markup and a right-to-left
      // override are shown, never interpreted.
      return cannedJSON(
          Json::array({listedPull(1, "<b>Bold</b> \u202Eevil"), listedPull(2, "Second")}));
    }
    if (path.starts_with("/repos/octo/hello/pulls/")) {
      const int n = std::stoi(path.substr(path.rfind('/') + 1));
      return cannedJSON(listedPull(n, "x"));
    }
    if (path.find("/check-runs") != std::string::npos) {
      return cannedJSON(
          {{"check_runs",
            {{{"name", "build"}, {"status", "completed"}, {"conclusion", "success"}}}}});
    }
    return std::nullopt;
  });
}

// Pull request 7, mergeable, with a long description.
inline Json detailPull() {
  return Json{
      {"number", 7},
      {"title", "<b>Bold</b> \u202Eevil"},
      {"body", std::string(4000, 'x')},
      {"state", "open"},
      {"merged", false},
      {"mergeable", true},
      {"mergeable_state", "clean"},
      {"html_url", "https://github.com/octo/hello/pull/7"},
      {"user", {{"login", "octocat"}}},
      {"head", {{"ref", "topic"}, {"sha", "abc7"}, {"repo", {{"full_name", "octo/hello"}}}}},
      {"base", {{"ref", "main"}, {"repo", {{"full_name", "octo/hello"}}}}}};
}

// The list of pull request 7 alone, its detail, and its reviews taken.
inline void answerDetail(testing::HTTPServer& server) {
  server.SetHandler([](const testing::RecordedRequest& r) -> std::optional<testing::CannedReply> {
    const std::string path = r.path();
    if (r.method == "POST" && path == "/repos/octo/hello/pulls/7/reviews") {
      return cannedJSON({{"id", 80}});
    }
    if (path == "/repos/octo/hello") return cannedJSON({{"default_branch", "main"}});
    if (path == "/repos/octo/hello/pulls") return cannedJSON(Json::array({detailPull()}));
    if (path == "/repos/octo/hello/pulls/7") return cannedJSON(detailPull());
    if (path.ends_with("/commits") || path.ends_with("/comments")) return cannedJSON(Json::array());
    if (path.find("/check-runs") != std::string::npos)
      return cannedJSON({{"check_runs", Json::array()}});
    return std::nullopt;
  });
}

// A first commit and an origin on github.com.
inline void forgeRepo(testing::TempRepo& repo) {
  repo.CommitFile("a.txt", "a\n", "Add the first file");
  repo.Git({"remote", "add", "origin", "https://github.com/octo/hello.git"});
}

// The forge service over git, its API at the server, with a token for
// github.com; null when the token is refused.
inline std::shared_ptr<service::Forge> loopbackForge(std::shared_ptr<service::GitAPI> git,
                                                     const testing::HTTPServer& server) {
  auto forge = service::NewForge(std::move(git), platform::NewMemorySecrets(), {});
  const std::string root = server.url();
  forge->SetBaseURL([root](std::string_view, std::string_view) { return root; });
  if (forge->SetToken("github.com", "tok") != nullptr) return nullptr;
  return forge;
}

// The pull request part over the real Git service and the forge, its
// dialogs and the confirmation on a dialog stack of their own.
class ForgePartTest : public GitPartTest<PullRequestsPart, registerPullRequests, QtAppTest> {
 protected:
  ForgePartTest() {
    registerConfirmDialog(dialogs_.dialogs());
    registerPullRequestsModals(dialogs_.dialogs(), *app_);
    registerPullRequestDetail(dialogs_.dialogs(), *app_);
  }

  // Shows the repository with the forge on.
  void openForgeRepo() {
    forgeRepo(repo_);
    FrameworkFixture::services(*app_).Forge = loopbackForge(svc_.git, server);
    ASSERT_NE(app_->services().Forge, nullptr);
    ASSERT_NO_FATAL_FAILURE(open(repo_.Root()));
    dialogs_.pump();
  }

  // Lets the dialogs follow the part and the finished loads.
  void pump() { dialogs_.pump(); }

  template <class W>
  std::vector<W*> shownAll(const char* name) {
    std::vector<W*> out;
    for (W* w : dialogs_.findChildren<W*>(name)) {
      if (w->isVisible()) out.push_back(w);
    }
    return out;
  }
  template <class W>
  W* shown(const char* name) {
    auto all = shownAll<W>(name);
    return all.empty() ? nullptr : all.front();
  }

  testing::HTTPServer server;
  testing::TempRepo repo_;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

}  // namespace larkspire::views
