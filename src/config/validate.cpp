// Repairs of a settings record: every value out of its set or range is
// brought back to what the rest of the program can rely on; the list helpers
// share the same cleaning.

#include <fmt/format.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string_view>

#include "base/strings.h"
#include "config/settings.h"

namespace larkspire::config {
namespace {

using Set = std::initializer_list<std::string_view>;

bool isOneOf(std::string_view value, Set set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// A value outside its set becomes the fallback; the comparison is exact.
void keepInSet(std::string& value, Set set, std::string_view fallback) {
  if (!isOneOf(value, set)) value = fallback;
}

// Bounds included. A float that is not a number compares false both ways
// and stays as it is.
template <class T>
void clamp(T& value, T lo, T hi) {
  if (value < lo) {
    value = lo;
  } else if (value > hi) {
    value = hi;
  }
}

void trim(std::string& s) {
  s = std::string(base::TrimSpace(s));
}

// Each entry trimmed; blanks and repeats dropped; order kept.
std::vector<std::string> cleanList(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  std::set<std::string_view> seen;
  for (const std::string& entry : list) {
    std::string_view item = base::TrimSpace(entry);
    if (item.empty() || !seen.insert(item).second) continue;
    out.emplace_back(item);
  }
  return out;
}

// Every profile survives, with a trimmed, unique id and a name.
std::vector<AgentProfile> normalizeAgentProfiles(const std::vector<AgentProfile>& profiles) {
  std::vector<AgentProfile> out;
  out.reserve(profiles.size());
  std::set<std::string> taken;
  int n = 0;
  for (AgentProfile p : profiles) {
    ++n;
    trim(p.ID);
    trim(p.Name);
    trim(p.Command);
    trim(p.Model);
    p.Args = cleanList(p.Args.value_or(std::vector<std::string>{}));
    p.EnvKeys = cleanList(p.EnvKeys);
    if (p.ID.empty()) p.ID = fmt::format("profile-{}", n);
    const std::string base = p.ID;
    for (int k = 2; taken.contains(p.ID); ++k) p.ID = fmt::format("{}-{}", base, k);
    taken.insert(p.ID);
    if (p.Name.empty()) p.Name = fmt::format("Profile {}", n);
    out.push_back(std::move(p));
  }
  return out;
}

// Host names lower-cased without a trailing dot, mapped to a known provider;
// every other pair is dropped.
std::map<std::string, std::string> normalForgeProviders(
    const std::map<std::string, std::string>& providers) {
  std::map<std::string, std::string> out;
  for (const auto& [rawHost, rawProvider] : providers) {
    std::string_view host = base::TrimSpace(rawHost);
    if (host.ends_with('.')) host.remove_suffix(1);
    std::string key = base::ToLower(host);
    std::string provider = base::ToLower(base::TrimSpace(rawProvider));
    if (key.empty() || key.find_first_of("/\\ \t\r\n") != std::string::npos) continue;
    if (!isOneOf(provider, {"github", "gitlab", "gitea", "bitbucket"})) continue;
    out[std::move(key)] = std::move(provider);
  }
  return out;
}

}  // namespace

std::vector<std::string> NormalizePaletteRecent(const std::vector<std::string>& list) {
  std::vector<std::string> out = cleanList(list);
  if (out.size() > PaletteRecentLimit) out.resize(PaletteRecentLimit);
  return out;
}

std::vector<std::string> RememberPaletteRecent(const std::vector<std::string>& list,
                                               std::string_view id) {
  std::vector<std::string> withId;
  withId.reserve(list.size() + 1);
  withId.emplace_back(base::TrimSpace(id));  // a blank id is dropped as a blank entry
  withId.insert(withId.end(), list.begin(), list.end());
  return NormalizePaletteRecent(withId);
}

base::Err Settings::Validate() {
  if (Version <= 0) Version = CurrentVersion;

  keepInSet(Theme, {"system", "light", "dark"}, "system");
  keepInSet(Accent, {"system", "indigo", "violet", "emerald", "amber", "rose"}, "system");
  keepInSet(Density, {"comfortable", "compact"}, "comfortable");
  keepInSet(Motion, {"system", "off"}, "system");

  keepInSet(Logging.Level, {"debug", "info", "warn", "error"}, "info");
  clamp<int64_t>(Logging.MaxSizeMB, 1, 100);
  clamp<int64_t>(Logging.MaxFiles, 1, 50);

  trim(General.GlobalShortcut);
  if (General.GlobalShortcutEnabled && General.GlobalShortcut.empty()) {
    General.GlobalShortcutEnabled = false;
  }
  General.PaletteRecent = NormalizePaletteRecent(General.PaletteRecent);

  keepInSet(Git.PullMode, {"merge", "rebase", "ff-only"}, "merge");
  clamp<int64_t>(Git.DiffContext, 0, 20);
  clamp<float>(Git.QueueWidth, 220, 720);
  clamp<float>(Git.RepoTabsHeight, 40, 302);
  clamp<int64_t>(Git.AutoFetchMinutes, 0, 240);
  clamp<int64_t>(Git.PushLargeFileMB, 1, 2048);
  clamp<int64_t>(Git.ChangesSortMode, 0, 2);
  clamp<int64_t>(Git.FilesSearchMode, 0, 1);

  trim(Git.Binary);
  trim(Git.SigningKey);
  Git.ForgeProviders = normalForgeProviders(Git.ForgeProviders);

  Git.SigningFormat = base::ToLower(base::TrimSpace(Git.SigningFormat));
  keepInSet(Git.SigningFormat, {"openpgp", "ssh"}, "openpgp");

  trim(AI.Command);
  AI.Profiles = normalizeAgentProfiles(AI.Profiles);

  clamp<int64_t>(MCP.Port, 1024, 65535);

  const auto named = [&](const AgentProfile& p) { return p.ID == AI.ActiveProfile; };
  if (!AI.ActiveProfile.empty() && std::none_of(AI.Profiles.begin(), AI.Profiles.end(), named)) {
    AI.ActiveProfile.clear();
  }
  if (AI.ActiveProfile.empty() && !AI.Profiles.empty()) AI.ActiveProfile = AI.Profiles.front().ID;

  keepInSet(AI.CommitStyle, {"conventional", "plain"}, "conventional");

  // Without an agent command there is nothing to run.
  const std::optional<AgentProfile> active = AI.ActiveAgent();
  if (AI.Command.empty() && (!active || base::TrimSpace(active->Command).empty())) {
    AI.Enabled = false;
  }

  trim(Language);
  return nullptr;
}

}  // namespace larkspire::config
