#pragma once

// Test-only: the shown window over a real repository whose origin is on
// github.com and the real forge service talking to a loopback server
// (views/pullrequests/widgets/forge_fixture.h), for the pull request dialogs
// in the whole window.

#include <utility>

#include "views/pullrequests/widgets/forge_fixture.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {

class ForgeWindowTest : public RepoWindowTest {
 protected:
  void openForgeWindow() {
    forgeRepo(repo);
    RepoWindowSetup setup;
    setup.services.Git = service::Git::NewGit(nullptr, nullptr, {});
    setup.services.Forge = loopbackForge(setup.services.Git, server);
    ASSERT_NE(setup.services.Forge, nullptr);
    ASSERT_NO_FATAL_FAILURE(openRepoWindow(std::move(setup)));
  }

  testing::HTTPServer server;
};

}  // namespace larkspire::views
