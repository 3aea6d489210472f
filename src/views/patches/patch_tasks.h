#pragma once

// The shared steps of the patch actions: the file dialogs and one background
// task whose completion runs only while the repository it started in is
// still shown.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "service/api/patches_api.h"

namespace larkspire::views {

struct SessionPart;

// The shown repository's id when the Git service is there; empty otherwise.
std::string patchRepoID(const SessionPart& app);

// Asks where to save (or, with save false, which file to read); empty when
// cancelled or without a host, a failed dialog reported.
std::string patchAskFile(SessionPart& app, bool save, std::string_view title, std::string_view name,
                         const std::vector<std::string>& exts);

// Runs work for repository repoID as the task name; done runs on the main
// thread only while that repository is still shown.
void patchTask(SessionPart& app, std::string name, std::string repoID,
               std::function<base::Err(const base::Context&, service::PatchesAPI&)> work,
               std::function<void(SessionPart&, const base::Err&)> done);

}  // namespace larkspire::views
