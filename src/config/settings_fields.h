/*
 * Describes each settings record by a FieldTable specialisation whose ForEach passes its callback
 * one Field after another. Every row can have a different type, so callbacks are generic and
 * choose their handling by the member's type: writeFields and readFields in config/json.cpp
 * descend into a member that has a table of its own, and go through a list of such records item by
 * item. Row order therefore fixes the order of the text, and also which of several non-finite
 * floats names the error.
 */
#pragma once

// The keys of every settings group, in the order the document writes them:
// the one list that reading, writing and repairing the settings walk (see
// config/field.h). A new setting is a member with its default in
// config/settings.h and a line here. Repairs that span several keys stay in
// Settings::Validate.

#include <map>
#include <string>
#include <vector>

#include "config/field.h"
#include "config/settings.h"

namespace larkspire::config {

// Host names lower-cased without a trailing dot, mapped to a known provider;
// every other pair is dropped.
std::map<std::string, std::string> NormalizeForgeProviders(
    const std::map<std::string, std::string>& providers);

// Every profile survives, with an id unique among them (a blank one numbered
// by its place) and a name.
std::vector<AgentProfile> NameAgentProfiles(const std::vector<AgentProfile>& profiles);

template <>
struct FieldTable<LoggingSettings> {
  template <class F>
  static constexpr void ForEach(F&& f) {
    using S = LoggingSettings;
    // The comparison is exact, so "DEBUG" is not in the set and becomes the default "info".
    f(Field{"level", &S::Level, Write::Always, OneOf{"debug", "info", "warn", "error"}});
    // Values outside move to the nearest bound, not to the default 10: 0 becomes 1 and 500 becomes
    // 100.
    f(Field{"maxSizeMB", &S::MaxSizeMB, Write::Always, Range<int64_t>{1, 100}});
    f(Field{"maxFiles", &S::MaxFiles, Write::Always, Range<int64_t>{1, 50}});
    f(Field{"exportPath", &S::ExportPath, Write::UnlessEmpty});
  }
};

template <>
struct FieldTable<UpdateSettings> {
  template <class F>
  static constexpr void ForEach(F&& f) {
    using S = UpdateSettings;
    // A row without further arguments is Write::Always with Keep, so false is written too.
    f(Field{"autoCheck", &S::AutoCheck});
    f(Field{"autoDownload", &S::AutoDownload});
  }
};

template <>
struct FieldTable<GeneralSettings> {
  template <class F>
  static constexpr void ForEach(F&& f) {
    using S = GeneralSettings;
    f(Field{"openAtLogin", &S::OpenAtLogin});
    f(Field{"globalShortcutEnabled", &S::GlobalShortcutEnabled});
    f(Field{"globalShortcut", &S::GlobalShortcut, Write::Always, Trim{}});
    f(Field{"closeToTray", &S::CloseToTray});
    // The list is newest first and its order is kept, so the limit of 12 drops the oldest
    // commands.
    f(Field{"paletteRecent", &S::PaletteRecent, Write::UnlessEmpty, CleanList{PaletteRecentLimit}});
  }
};

template <>
struct FieldTable<GitSettings> {
  template <class F>
  static constexpr void ForEach(F&& f) {
    using S = GitSettings;
    constexpr Write always = Write::Always;
    constexpr Write unlessEmpty = Write::UnlessEmpty;
    f(Field{"binary", &S::Binary, always, Trim{}});
    f(Field{"pullMode", &S::PullMode, always, OneOf{"merge", "rebase", "ff-only"}});
    f(Field{"diffContext", &S::DiffContext, always, Range<int64_t>{0, 20}});
    f(Field{"diffSplit", &S::DiffSplit});
    f(Field{"diffWrap", &S::DiffWrap});
    f(Field{"diffIgnoreWhitespace", &S::DiffIgnoreWhitespace});
    f(Field{"stageAllByDefault", &S::StageAllByDefault});
    f(Field{"autoFetchMinutes", &S::AutoFetchMinutes, always, Range<int64_t>{0, 240}});
    f(Field{"changesSortMode", &S::ChangesSortMode, always, Range<int64_t>{0, 2}});
    f(Field{"changesTreeMode", &S::ChangesTreeMode});
    f(Field{"filesSearchMode", &S::FilesSearchMode, always, Range<int64_t>{0, 1}});
    f(Field{"historyAll", &S::HistoryAll});
    f(Field{"showUntracked", &S::ShowUntracked});
    // A 0 that is left out does not come back as 0: read over the defaults, the missing key gives
    // 300. A number clamped into 220 to 720 is not empty, so it is written.
    f(Field{"queueWidth", &S::QueueWidth, unlessEmpty, Range<float>{220, 720}});
    f(Field{"externalEditor", &S::ExternalEditor, unlessEmpty});
    f(Field{"repoRailCollapsed", &S::RepoRailCollapsed, unlessEmpty});
    f(Field{"repoTabsCollapsed", &S::RepoTabsCollapsed, unlessEmpty});
    f(Field{"repoTabsHeight", &S::RepoTabsHeight, unlessEmpty, Range<float>{40, 302}});
    f(Field{"commitSign", &S::CommitSign, unlessEmpty});
    f(Field{"signingKey", &S::SigningKey, unlessEmpty, Trim{}});
    // Lowered works before the set is consulted: " SSH " becomes "ssh", while a name outside the
    // set becomes "openpgp".
    f(Field{"signingFormat", &S::SigningFormat, unlessEmpty, Lowered{OneOf{"openpgp", "ssh"}}});
    // Without a rule the paths keep their spaces, repeats and order.
    f(Field{"openRepos", &S::OpenRepos, unlessEmpty});
    f(Field{"pushLargeFileMB", &S::PushLargeFileMB, unlessEmpty, Range<int64_t>{1, 2048}});
    f(Field{"forgeProviders", &S::ForgeProviders, unlessEmpty, Custom{&NormalizeForgeProviders}});
  }
};

template <>
struct FieldTable<AgentProfile> {
  template <class F>
  static constexpr void ForEach(F&& f) {
    using S = AgentProfile;
    // Trimming here comes before NameAgentProfiles, so an id of spaces alone arrives there blank
    // and is numbered.
    f(Field{"id", &S::ID, Write::Always, Trim{}});
    f(Field{"name", &S::Name, Write::Always, Trim{}});
    f(Field{"command", &S::Command, Write::Always, Trim{}});
    // The limit of 0 means none. This repair also turns null args into [].
    f(Field{"args", &S::Args, Write::Always, CleanList{}});
    f(Field{"model", &S::Model, Write::UnlessEmpty, Trim{}});
    f(Field{"envKeys", &S::EnvKeys, Write::UnlessEmpty, CleanList{}});
  }
};

template <>
struct FieldTable<AISettings> {
  template <class F>
  static constexpr void ForEach(F&& f) {
    using S = AISettings;
    f(Field{"enabled", &S::Enabled});
    f(Field{"command", &S::Command, Write::Always, Trim{}});
    // No rule here, so null and [] stay distinct after repair, unlike a profile's args.
    f(Field{"args", &S::Args});
    f(Field{"model", &S::Model});
    // Each profile is repaired by its own table first.
    f(Field{"profiles", &S::Profiles, Write::UnlessEmpty, Custom{&NameAgentProfiles}});
    // Which value is valid depends on the profiles, so the repair belongs to Settings::Validate
    // and not to this row.
    f(Field{"activeProfile", &S::ActiveProfile, Write::UnlessEmpty});
    f(Field{"commitStyle", &S::CommitStyle, Write::Always, OneOf{"conventional", "plain"}});
  }
};

template <>
struct FieldTable<MCPSettings> {
  template <class F>
  static constexpr void ForEach(F&& f) {
    using S = MCPSettings;
    f(Field{"enabled", &S::Enabled});
    // A port of 80 becomes 1024, the lower bound, not the default 47123.
    f(Field{"port", &S::Port, Write::Always, Range<int64_t>{1024, 65535}});
  }
};

template <>
struct FieldTable<Settings> {
  template <class F>
  static constexpr void ForEach(F&& f) {
    using S = Settings;
    // 0 or below becomes the default 1; a newer version such as 2 passes unchanged, so
    // ValidateReadable can still refuse it.
    f(Field{"version", &S::Version, Write::Always, Positive{}});
    f(Field{"language", &S::Language, Write::UnlessEmpty, Trim{}});
    f(Field{"theme", &S::Theme, Write::Always, OneOf{"system", "light", "dark"}});
    f(Field{"accent", &S::Accent, Write::Always,
            OneOf{"system", "indigo", "violet", "emerald", "amber", "rose"}});
    f(Field{"density", &S::Density, Write::Always, OneOf{"comfortable", "compact"}});
    f(Field{"motion", &S::Motion, Write::Always, OneOf{"system", "off"}});
    // The groups from here to mcp are repaired by the rows of their own tables. Write has no
    // effect on them: writeFields emits a group's object even when nothing in it was changed.
    f(Field{"logging", &S::Logging});
    f(Field{"updates", &S::Updates});
    f(Field{"general", &S::General});
    f(Field{"git", &S::Git});
    f(Field{"ai", &S::AI});
    f(Field{"mcp", &S::MCP});
    f(Field{"onboardingDone", &S::OnboardingDone});
  }
};

}  // namespace larkspire::config
