// The interfaces stay abstract and deletable through a base pointer, and the
// services built so far implement every operation of theirs with the very
// signature the interface declares (a mismatch leaves the class abstract or
// breaks its override).

#include <type_traits>

#include "appsvc/diagnostics.h"
#include "appsvc/editors_service.h"
#include "appsvc/notes.h"
#include "appsvc/settings.h"
#include "appsvc/updates.h"
#include "service/ai/ai.h"
#include "service/api/services.h"
#include "service/files/files.h"
#include "service/git.h"

namespace larkspire::appsvc {
namespace {

using namespace service;

// Abstract, deletable through itself, and holding no data (nothing but the
// pointer to its table of operations).
template <typename API>
constexpr bool isInterface() {
  return std::is_abstract_v<API> && std::has_virtual_destructor_v<API> &&
         sizeof(API) == sizeof(void*);
}

// The Git service's interface is its roles and nothing more: each role an
// interface of its own, and no table pointer or data beyond theirs.
template <typename... Roles>
constexpr bool composedOf() {
  return std::is_abstract_v<GitAPI> && std::has_virtual_destructor_v<GitAPI> &&
         (std::is_base_of_v<Roles, GitAPI> && ...) && (isInterface<Roles>() && ...) &&
         sizeof(GitAPI) == sizeof...(Roles) * sizeof(void*);
}

static_assert(
    composedOf<RepositoriesAPI, StatusAPI, DiffAPI, StagingAPI, CommitAPI, SyncAPI, BranchesAPI,
               MergesAPI, HistoryAPI, BlameAPI, StashesAPI, DiscardsAPI, RecoveryAPI, ResetsAPI,
               BisectAPI, InteractiveRebaseAPI, RewritesAPI, ConflictsAPI, ConflictMemoryAPI,
               RemotesAPI, TagsAPI, ConfigAPI, LFSAPI, MaintenanceAPI, HooksAPI, PatchesAPI,
               BundlesAPI, WorktreesAPI, SubmodulesAPI>());
static_assert(isInterface<WorkspaceAPI>());
static_assert(isInterface<FilesAPI>());
static_assert(isInterface<ProjectsAPI>());
static_assert(isInterface<SettingsAPI>());
static_assert(isInterface<NotesAPI>());
static_assert(isInterface<UpdatesAPI>());
static_assert(isInterface<EditorsAPI>());
static_assert(isInterface<DiagnosticsAPI>());
static_assert(isInterface<AIAPI>());
// The AI service's optional capabilities, found with dynamic_cast.
static_assert(isInterface<AIStreamAPI>());
static_assert(isInterface<AIReviewAPI>());
static_assert(isInterface<AIBranchReviewAPI>());
static_assert(isInterface<AIConflictAPI>());
static_assert(isInterface<ForgeAPI>());
static_assert(isInterface<MCPAPI>());

// Publicly derived, with every operation implemented.
template <typename Service, typename API>
constexpr bool implements() {
  return std::is_base_of_v<API, Service> && std::is_convertible_v<Service*, API*> &&
         !std::is_abstract_v<Service>;
}

static_assert(implements<Settings, SettingsAPI>());
static_assert(implements<Notes, NotesAPI>());
static_assert(implements<Editors, EditorsAPI>());
static_assert(implements<Diagnostics, DiagnosticsAPI>());
static_assert(implements<Updates, UpdatesAPI>());
static_assert(implements<service::Git, GitAPI>());
static_assert(implements<service::Files, FilesAPI>());
static_assert(implements<service::AI, AIAPI>());

}  // namespace
}  // namespace larkspire::appsvc
