#pragma once

// A repository's open as every road to it runs it, and the session's share of
// showing the opened repository. The window's open road runs them in the
// background; a feature's own tests run them on the test's thread.

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "model/repo.h"
#include "service/api/repositories_api.h"

namespace larkspire::views {

struct SessionPart;

// Opens the repository at path. A folder inside a work tree opens its
// repository at the top level the service found, never as a repository of
// its own.
base::Result<model::Repo> openRepository(service::RepositoriesAPI& repositories,
                                         const base::Context& ctx, std::string_view path);

// Shows the opened repo in the session: every feature forgets the repository
// shown before, the repository's remembered tab comes back (a bare one shows
// its history, a plain folder its files) and the features that follow an open
// are told. Announcing it shown is the caller's last step.
void takeOpenedRepo(SessionPart& s, const model::Repo& repo);

}  // namespace larkspire::views
