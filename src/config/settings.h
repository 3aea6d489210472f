#pragma once

// The settings document: every user preference and its built-in default.
// Each key's JSON name and repair are its row in config/settings_fields.h,
// which reading, writing and Validate walk; a new member needs a row there.
// Loading and saving are the store's job (config/store.h); the JSON form
// lives in config/json.h.
//
// Lists that the document writes as null when absent and as [] when empty are
// std::optional; every other list and map is absent when empty.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "logging/slog.h"

namespace larkspire::config {

// The schema version this build writes and understands.
inline constexpr int64_t CurrentVersion = 1;

// At most this many palette commands are remembered.
inline constexpr std::size_t PaletteRecentLimit = 12;

using NullableList = std::optional<std::vector<std::string>>;

struct LoggingSettings {
  std::string Level = "info";
  int64_t MaxSizeMB = 10;  // one log file; the logger gets it in bytes
  int64_t MaxFiles = 5;
  std::string ExportPath;  // carried only

  friend bool operator==(const LoggingSettings&, const LoggingSettings&) = default;
};

struct UpdateSettings {
  bool AutoCheck = true;
  bool AutoDownload = false;

  friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

struct GeneralSettings {
  bool OpenAtLogin = false;
  // Off until asked for: not every desktop lets a program register one.
  bool GlobalShortcutEnabled = false;
  std::string GlobalShortcut = "CmdOrCtrl+Shift+O";
  bool CloseToTray = false;                // carried only
  std::vector<std::string> PaletteRecent;  // command ids, newest first

  friend bool operator==(const GeneralSettings&, const GeneralSettings&) = default;
};

struct GitSettings {
  std::string Binary;  // empty: find git
  std::string PullMode = "merge";
  int64_t DiffContext = 3;
  bool DiffSplit = false;
  bool DiffWrap = false;
  bool DiffIgnoreWhitespace = false;
  bool StageAllByDefault = false;
  int64_t AutoFetchMinutes = 0;  // 0: off
  int64_t ChangesSortMode = 0;   // 0..2, numbered by the screens
  bool ChangesTreeMode = false;
  int64_t FilesSearchMode = 0;  // 0..1, numbered by the screens
  bool HistoryAll = false;
  bool ShowUntracked = true;
  float QueueWidth = 300;  // points
  std::string ExternalEditor;
  bool RepoRailCollapsed = false;
  bool RepoTabsCollapsed = false;
  float RepoTabsHeight = 112;  // points
  bool CommitSign = false;
  std::string SigningKey;  // empty: git's own configuration
  std::string SigningFormat = "openpgp";
  std::vector<std::string> OpenRepos;  // paths open as tabs
  int64_t PushLargeFileMB = 10;
  std::map<std::string, std::string> ForgeProviders;  // host name -> provider

  friend bool operator==(const GitSettings&, const GitSettings&) = default;
};

struct AgentProfile {
  std::string ID;
  std::string Name;
  std::string Command;
  NullableList Args;
  std::string Model;
  // Names of variables whose values come from the credential store; the
  // values themselves are never part of the document.
  std::vector<std::string> EnvKeys;

  friend bool operator==(const AgentProfile&, const AgentProfile&) = default;
};

struct AISettings {
  bool Enabled = false;
  std::string Command;  // used when the active profile has none
  NullableList Args;
  std::string Model;  // empty: the agent's default
  std::vector<AgentProfile> Profiles;
  std::string ActiveProfile;
  std::string CommitStyle = "conventional";

  // The profile named by ActiveProfile, else the first one; none without
  // profiles.
  std::optional<AgentProfile> ActiveAgent() const;

  friend bool operator==(const AISettings&, const AISettings&) = default;
};

struct MCPSettings {
  bool Enabled = false;
  int64_t Port = 47123;

  friend bool operator==(const MCPSettings&, const MCPSettings&) = default;
};

struct Settings {
  int64_t Version = CurrentVersion;
  std::string Language;  // locale tag; empty follows the system
  std::string Theme = "system";
  std::string Accent = "system";
  std::string Density = "comfortable";
  std::string Motion = "system";
  LoggingSettings Logging;
  UpdateSettings Updates;
  GeneralSettings General;
  GitSettings Git;
  AISettings AI;
  MCPSettings MCP;
  bool OnboardingDone = false;

  // Repairs every value in place: each key by its row's rule (sets, ranges,
  // trimming, lists, profiles, provider overrides), then the rules across
  // keys (the shortcut switch, the active profile, the agent switch). Always
  // succeeds; the result exists for the callers' sake.
  base::Err Validate();

  // Refuses a document written by a newer version.
  base::Err ValidateReadable() const;

  // Compares every key; floats compare as floats (a NaN differs from itself).
  friend bool operator==(const Settings&, const Settings&) = default;
};

// The built-in defaults: version 1, no lists, no map.
Settings Default();

// Brings an old document to the current version; true when it changed. A
// given logger receives "settings migrated".
bool Migrate(Settings& settings, const logging::SLogger& logger = {});

// Trimmed, without blanks and repeats, order kept, at most 12 entries.
std::vector<std::string> NormalizePaletteRecent(const std::vector<std::string>& list);

// The list with id (trimmed) moved to the front; a blank id only normalises.
std::vector<std::string> RememberPaletteRecent(const std::vector<std::string>& list,
                                               std::string_view id);

}  // namespace larkspire::config
