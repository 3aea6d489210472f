#pragma once

// The services a window's screens reach, one interface each. Git, Workspace
// (the same Git service, through its operations over many repositories),
// Files, AI and Forge belong to the window; the others are shared by all
// windows. Any of them may be empty (a window without a catalogue, a test
// with only what it needs): screens test for the one they use.

#include <memory>

#include "service/api/ai_api.h"
#include "service/api/diagnostics_api.h"
#include "service/api/editors_api.h"
#include "service/api/files_api.h"
#include "service/api/forge_api.h"
#include "service/api/git_api.h"
#include "service/api/mcp_api.h"
#include "service/api/notes_api.h"
#include "service/api/projects_api.h"
#include "service/api/settings_api.h"
#include "service/api/updates_api.h"
#include "service/api/workspace_api.h"

namespace larkspire::service {

struct Services {
  std::shared_ptr<SettingsAPI> Settings;
  std::shared_ptr<NotesAPI> Notes;
  std::shared_ptr<GitAPI> Git;
  std::shared_ptr<FilesAPI> Files;
  std::shared_ptr<EditorsAPI> Editors;
  std::shared_ptr<ProjectsAPI> Projects;
  std::shared_ptr<WorkspaceAPI> Workspace;
  std::shared_ptr<AIAPI> AI;
  std::shared_ptr<ForgeAPI> Forge;
  std::shared_ptr<MCPAPI> MCP;
  std::shared_ptr<DiagnosticsAPI> Diagnostics;
  std::shared_ptr<UpdatesAPI> Updates;
};

}  // namespace larkspire::service
