// Repairs of a settings record: every key is brought back into its set or
// range by the rule its field table names (config/settings_fields.h), then
// the rules that span several keys run; the list helpers share the same
// cleaning.

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <type_traits>

#include "base/strings.h"
#include "config/settings_fields.h"

namespace larkspire::config {
namespace {

// Trimmed entries without blanks and repeats, order kept, at most limit of
// them (0: any number).
std::vector<std::string> cleanList(const std::vector<std::string>& list, std::size_t limit = 0) {
  std::vector<std::string> out;
  std::set<std::string_view> seen;
  for (const std::string& entry : list) {
    std::string_view item = base::TrimSpace(entry);
    if (item.empty() || !seen.insert(item).second) continue;
    out.emplace_back(item);
  }
  if (limit > 0 && out.size() > limit) out.resize(limit);
  return out;
}

// ---- the rules of config/field.h; fallback is the key's default ----

template <class T>
void repair(Keep, T&, const T&) {}

void repair(Trim, std::string& value, const std::string&) {
  value = std::string(base::TrimSpace(value));
}

void repair(Positive, int64_t& value, int64_t fallback) {
  if (value <= 0) value = fallback;
}

// Bounds included. A float that is not a number compares false both ways
// and stays as it is.
template <class T>
void repair(Range<T> range, T& value, const T&) {
  if (value < range.Lo) {
    value = range.Lo;
  } else if (value > range.Hi) {
    value = range.Hi;
  }
}

template <std::size_t N>
void repair(const OneOf<N>& set, std::string& value, const std::string& fallback) {
  if (std::find(set.Values.begin(), set.Values.end(), value) == set.Values.end()) value = fallback;
}

template <class R>
void repair(const Lowered<R>& rule, std::string& value, const std::string& fallback) {
  value = base::ToLower(base::TrimSpace(value));
  repair(rule.Then, value, fallback);
}

void repair(CleanList rule, std::vector<std::string>& value, const std::vector<std::string>&) {
  value = cleanList(value, rule.Limit);
}

void repair(CleanList rule, NullableList& value, const NullableList&) {
  value = cleanList(value.value_or(std::vector<std::string>{}), rule.Limit);
}

template <class T>
void repair(Custom<T> rule, T& value, const T&) {
  value = rule.Fn(value);
}

// The built-in values of a record, the fallbacks of its repairs.
template <class R>
const R& defaultsOf() {
  static const R defaults{};
  return defaults;
}

// Repairs every key of record by its rule; a group, or each record of a list
// of them, by its own table first.
template <Group R>
void repairFields(R& record) {
  ForEachField<R>([&](const auto& field) {
    auto& value = record.*field.Member;
    using T = std::remove_reference_t<decltype(value)>;
    if constexpr (Group<T>) {
      repairFields(value);
    } else if constexpr (GroupList<T>) {
      for (auto& item : value) repairFields(item);
    }
    repair(field.Repair, value, defaultsOf<R>().*field.Member);
  });
}

}  // namespace

std::map<std::string, std::string> NormalizeForgeProviders(
    const std::map<std::string, std::string>& providers) {
  static constexpr std::string_view known[] = {"github", "gitlab", "gitea", "bitbucket"};
  std::map<std::string, std::string> out;
  for (const auto& [rawHost, rawProvider] : providers) {
    std::string_view host = base::TrimSpace(rawHost);
    if (host.ends_with('.')) host.remove_suffix(1);
    std::string key = base::ToLower(host);
    std::string provider = base::ToLower(base::TrimSpace(rawProvider));
    if (key.empty() || key.find_first_of("/\\ \t\r\n") != std::string::npos) continue;
    if (std::find(std::begin(known), std::end(known), provider) == std::end(known)) continue;
    out[std::move(key)] = std::move(provider);
  }
  return out;
}

std::vector<AgentProfile> NameAgentProfiles(const std::vector<AgentProfile>& profiles) {
  std::vector<AgentProfile> out;
  out.reserve(profiles.size());
  std::set<std::string> taken;
  int n = 0;
  for (AgentProfile p : profiles) {
    ++n;
    if (p.ID.empty()) p.ID = fmt::format("profile-{}", n);
    const std::string base = p.ID;
    for (int k = 2; taken.contains(p.ID); ++k) p.ID = fmt::format("{}-{}", base, k);
    taken.insert(p.ID);
    if (p.Name.empty()) p.Name = fmt::format("Profile {}", n);
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::string> NormalizePaletteRecent(const std::vector<std::string>& list) {
  return cleanList(list, PaletteRecentLimit);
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
  // Every key by itself first: the rules below read the repaired values.
  repairFields(*this);

  if (General.GlobalShortcutEnabled && General.GlobalShortcut.empty()) {
    General.GlobalShortcutEnabled = false;
  }

  const auto named = [&](const AgentProfile& p) { return p.ID == AI.ActiveProfile; };
  if (!AI.ActiveProfile.empty() && std::none_of(AI.Profiles.begin(), AI.Profiles.end(), named)) {
    AI.ActiveProfile.clear();
  }
  if (AI.ActiveProfile.empty() && !AI.Profiles.empty()) AI.ActiveProfile = AI.Profiles.front().ID;

  // Without an agent command there is nothing to run.
  const std::optional<AgentProfile> active = AI.ActiveAgent();
  if (AI.Command.empty() && (!active || base::TrimSpace(active->Command).empty())) {
    AI.Enabled = false;
  }
  return nullptr;
}

}  // namespace larkspire::config
