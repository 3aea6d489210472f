#pragma once

// The one place where the program's services are built and wired. The shell
// builds one process container at start-up and one window container for every
// window it opens. Services that hold the state of open repositories are
// private to a window; everything else is built once and shared: a window
// container holds the very same objects as the process container.
//
// The automation server is one per process; its tools work on the Git and
// Files of the window its binding points at: the process container's at
// first, then those of the window that last took the focus (RouteMCP).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appsvc/diagnostics.h"
#include "appsvc/editors_service.h"
#include "appsvc/notes.h"
#include "appsvc/notifications.h"
#include "appsvc/settings.h"
#include "appsvc/shortcuts.h"
#include "appsvc/updates.h"
#include "config/store.h"
#include "logging/logger.h"
#include "mcp/git_source.h"
#include "mcp/service.h"
#include "model/repo.h"
#include "platform/paths.h"
#include "platform/secrets.h"
#include "service/ai/ai.h"
#include "service/files/files.h"
#include "service/forge/forge.h"
#include "service/git.h"
#include "service/projects.h"
#include "store/db.h"
#include "task/runner.h"

namespace larkspire::appsvc {

struct Container {
  std::shared_ptr<appsvc::Settings> Settings;        // shared
  std::shared_ptr<appsvc::Notes> Notes;              // shared
  std::shared_ptr<service::Git> Git;                 // window
  std::shared_ptr<service::Files> Files;             // window, over Git's repositories
  std::shared_ptr<service::AI> AI;                   // window, over Git's repositories
  std::shared_ptr<service::Forge> Forge;             // window, over Git's remotes
  std::shared_ptr<appsvc::Editors> Editors;          // shared
  std::shared_ptr<appsvc::Diagnostics> Diagnostics;  // shared
  std::shared_ptr<appsvc::Updates> Updates;          // shared
  std::shared_ptr<appsvc::Shortcuts> Shortcuts;      // shared
  std::shared_ptr<service::Projects> Projects;       // shared: one catalogue per process
  std::shared_ptr<mcp::MCP> MCP;                     // shared: the automation server
  appsvc::Notifications Notifications;               // shared, without state
  std::shared_ptr<platform::Secrets> Secrets;        // shared, without state
  std::shared_ptr<task::Runner> Tasks;               // shared
  logging::SLogger Logger;                           // shared
  std::shared_ptr<config::Store> cfg;                // shared
  std::shared_ptr<store::DB> db;                     // shared
  logging::Logger logs;                              // shared
  std::string appVersion;                            // shared
  std::shared_ptr<mcp::SourceBinding> mcpBinding;    // shared: the automation tools' window

  // Points the automation tools at a window's Git and Files; nothing without
  // a binding.
  void RouteMCP(std::shared_ptr<service::GitAPI> git, std::shared_ptr<service::FilesAPI> files);
};

// What the desktop supplies. Left empty, NewContainer takes the Secret
// Service, desktop notifications and no global-shortcut facility.
struct DesktopServices {
  std::shared_ptr<platform::Secrets> Secrets;
  NotifyFunc Notify;
  std::shared_ptr<ShortcutBackend> Shortcuts;
  Diagnostics::OpenFolderFunc OpenFolder;
};

// Builds the process container; called once per process. locale and region
// return the language and region the application shows.
std::shared_ptr<Container> NewContainer(std::shared_ptr<config::Store> cfg,
                                        std::shared_ptr<store::DB> db, logging::Logger logs,
                                        std::shared_ptr<task::Runner> tasks, std::string appVersion,
                                        Diagnostics::TextFunc locale, Diagnostics::TextFunc region,
                                        platform::Paths paths, DesktopServices desktop = {});

// The container of one more window: the process container's shared services
// and a Git, a Files, an AI and a Forge of its own. Null without a process
// container.
std::shared_ptr<Container> NewWindowContainer(const std::shared_ptr<const Container>& process);

// The folders the project catalogue scans besides its own roots: the parents
// of the recent repositories (newest first), each once, never "/", "." or
// empty, at most 20. A failed read of the recent list gives none.
std::vector<std::string> ExtraScanRoots(service::Git& git);
std::vector<std::string> scanRootsFrom(const std::vector<model::RecentRepo>& recent);

}  // namespace larkspire::appsvc
