/*
 * Builds one container for the process and derives each window's container by copying it and
 * replacing four services. The same helper fills in Git, Files, AI and Forge in both cases,
 * reading the stores, secrets and logger already in the container, so those have to be set first.
 * The catalogue and the automation server come after it, because both start from the process's own
 * Git. The catalogue's extra folders are computed from the recent repositories anew at each call.
 */
#include "appsvc/container.h"

#include <unordered_set>
#include <utility>

#include "base/context.h"
#include "base/file.h"
#include "platform/desktop/desktop.h"
#include "version/version.h"

namespace larkspire::appsvc {
namespace {

constexpr size_t kMaxScanRoots = 20;

// The forge service over a window's Git service.
void newForge(Container& c) {
  // Takes c.Git as it is now, so it has to run after Git is assigned; in a window's copy the
  // pointer would otherwise still be the process's Git.
  c.Forge = service::NewForge(c.Git, c.Secrets, c.Logger);
  // The provider overrides as the settings hold them at each call.
  std::shared_ptr<config::Store> cfg = c.cfg;
  // Captures the store pointer, not c: c is a reference to a container that holds this Forge, and
  // the callback may not depend on how long it lives.
  c.Forge->SetProviderOverrides([cfg]() -> std::map<std::string, std::string> {
    if (!cfg) return {};
    return cfg->Snapshot().Git.ForgeProviders;
  });
}

// A Git service, and the file and AI services over the repositories it
// opens.
void newRepoServices(Container& c) {
  // Git, Files and AI are all given the same parts.Repos, so a repository ID handed out by this
  // Git also resolves in its Files. Separate parts would leave Files without the opened
  // repositories.
  service::GitParts parts = service::DefaultGitParts(c.cfg, c.db, c.Logger);
  c.Git = service::Git::NewGit(c.cfg, c.db, c.Logger, parts);
  c.Files = std::make_shared<service::Files>(parts.Repos, c.Logger);
  c.AI = service::AI::NewAI(c.cfg, c.Git, parts.Repos, c.Logger, c.appVersion);
  c.AI->SetSecretStore(c.Secrets);
  c.AI->SetBranchReviewStore(service::NewDBBranchReviewStore(c.db));
  newForge(c);
}

}  // namespace

std::shared_ptr<Container> NewContainer(std::shared_ptr<config::Store> cfg,
                                        std::shared_ptr<store::DB> db, logging::Logger logs,
                                        std::shared_ptr<task::Runner> tasks, std::string appVersion,
                                        Diagnostics::TextFunc locale, Diagnostics::TextFunc region,
                                        platform::Paths paths, DesktopServices desktop) {
  // A copy, because logs itself is moved into the container below.
  logging::SLogger logger = logs;
  auto binding = std::make_shared<mcp::SourceBinding>();
  if (!desktop.Secrets) desktop.Secrets = platform::NewSecretServiceSecrets();
  if (!desktop.Notify) desktop.Notify = platform::Notify;

  // The updater's file is worked out before paths is moved into the diagnostics.
  auto updater = std::make_shared<platform::Updater>(paths.File("updater.json"));
  auto diagnostics = std::make_shared<Diagnostics>(Diagnostics::Deps{
      .Paths = std::move(paths),
      .Logs = logs,
      .Config = cfg,
      .DB = db,
      .Version = version::Current(),
      .AppVersion = appVersion,
      .Locale = std::move(locale),
      .Region = std::move(region),
      .OpenFolder = std::move(desktop.OpenFolder),
  });
  // Braced initializers run in order, so Settings and Notes copy cfg and db before the later
  // fields move them away. From here on, use the container's fields, not the parameters.
  auto c = std::make_shared<Container>(Container{
      .Settings = std::make_shared<Settings>(cfg),
      .Notes = std::make_shared<Notes>(db, logger),
      .Git = nullptr,  // built with Files below
      .Files = nullptr,
      .AI = nullptr,
      .Forge = nullptr,
      .Editors = std::make_shared<Editors>(logger),
      .Diagnostics = std::move(diagnostics),
      .Updates = std::make_shared<Updates>(logger, std::move(updater)),
      .Shortcuts = std::make_shared<Shortcuts>(std::move(desktop.Shortcuts), logger),
      .Projects = nullptr,  // built below, after Git
      .MCP = nullptr,       // built last, over the binding
      .Notifications = Notifications(std::move(desktop.Notify)),
      .Secrets = std::move(desktop.Secrets),
      .Tasks = std::move(tasks),
      .Logger = logger,
      .cfg = std::move(cfg),
      .db = std::move(db),
      .logs = std::move(logs),
      .appVersion = std::move(appVersion),
      .mcpBinding = binding,
  });
  newRepoServices(*c);
  // The catalogue scans the folders of the recent repositories too, as the
  // process's own Git service lists them at each scan.
  std::shared_ptr<service::Git> git = c->Git;
  // The callback holds Git itself and not the container, which owns Projects and would then keep
  // itself alive through a cycle.
  c->Projects =
      service::NewProjects(c->db, c->cfg, c->Logger, [git] { return ExtraScanRoots(*git); });
  // The automation tools serve this container's repositories until a window
  // takes the focus.
  binding->Set(c->Git, c->Files);
  c->MCP = std::make_shared<mcp::MCP>(c->cfg, std::make_shared<mcp::GitSource>(binding), c->Secrets,
                                      c->Logger, c->appVersion);
  return c;
}

std::shared_ptr<Container> NewWindowContainer(const std::shared_ptr<const Container>& process) {
  if (!process) return nullptr;
  // Copies pointers, not services. The next call overwrites four of them in the copy only, so the
  // process container keeps its own.
  auto c = std::make_shared<Container>(*process);
  newRepoServices(*c);
  return c;
}

void Container::RouteMCP(std::shared_ptr<service::GitAPI> git,
                         std::shared_ptr<service::FilesAPI> files) {
  if (mcpBinding) mcpBinding->Set(std::move(git), std::move(files));
}

std::vector<std::string> scanRootsFrom(const std::vector<model::RecentRepo>& recent) {
  std::vector<std::string> roots;
  std::unordered_set<std::string> taken;
  for (const auto& repo : recent) {
    std::string parent = base::DirName(repo.Path);
    // Skipped parents don't count towards the limit.
    if (parent.empty() || parent == "/" || parent == ".") continue;
    // The set takes a copy of parent, which leaves the string intact for the move below.
    if (!taken.insert(parent).second) continue;
    roots.push_back(std::move(parent));
    if (roots.size() >= kMaxScanRoots) break;
  }
  return roots;
}

std::vector<std::string> ExtraScanRoots(service::Git& git) {
  auto recent = git.Recent(base::Context::Background());
  if (!recent) return {};
  return scanRootsFrom(*recent);
}

}  // namespace larkspire::appsvc
