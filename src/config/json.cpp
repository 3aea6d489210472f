#include "config/json.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace larkspire::config {
namespace {

// Keys are written in the order in which they are added.
using Json = nlohmann::ordered_json;

// ---- writing ----

// A 32-bit float as the shortest decimal text that reads back as the same
// float, in plain notation for ordinary magnitudes: 300 rather than 300.0,
// 220.1 rather than 220.10000610351562. The JSON library only knows doubles,
// so the text is handed over as an integer when it is whole and as the double
// nearest to it otherwise (which the library prints in the same digits).
Json floatNumber(float v) {
  const double mag = std::fabs(static_cast<double>(v));
  const auto format = (mag == 0 || (mag >= 1e-6 && mag < 1e21)) ? std::chars_format::fixed
                                                                : std::chars_format::scientific;
  char buf[64];
  const auto written = std::to_chars(buf, buf + sizeof buf, v, format);
  const std::string_view text(buf, static_cast<size_t>(written.ptr - buf));
  if (text.find_first_of(".e") == std::string_view::npos) {
    int64_t whole = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
    if (ec == std::errc() && end == text.data() + text.size()) return whole;
  }
  double nearest = 0;
  std::from_chars(text.data(), text.data() + text.size(), nearest);
  return nearest;
}

void put(Json& j, const char* key, const std::string& v, bool omitEmpty = false) {
  if (omitEmpty && v.empty()) return;
  j[key] = v;
}

void put(Json& j, const char* key, int64_t v, bool omitEmpty = false) {
  if (omitEmpty && v == 0) return;
  j[key] = v;
}

void put(Json& j, const char* key, bool v, bool omitEmpty = false) {
  if (omitEmpty && !v) return;
  j[key] = v;
}

void putFloat(Json& j, const char* key, float v, bool omitEmpty) {
  if (omitEmpty && v == 0) return;
  j[key] = floatNumber(v);
}

// A list that is left out when empty.
void putOmitEmpty(Json& j, const char* key, const std::vector<std::string>& v) {
  if (v.empty()) return;
  j[key] = v;
}

// null when there is no list, [] when it is empty.
void put(Json& j, const char* key, const NullableList& v) {
  j[key] = v ? Json(*v) : Json(nullptr);
}

void putOmitEmpty(Json& j, const char* key, const std::map<std::string, std::string>& v) {
  if (v.empty()) return;
  Json obj = Json::object();
  for (const auto& [k, val] : v) obj[k] = val;  // sorted keys
  j[key] = std::move(obj);
}

Json profileJson(const AgentProfile& p) {
  Json j = Json::object();
  put(j, "id", p.ID);
  put(j, "name", p.Name);
  put(j, "command", p.Command);
  put(j, "args", p.Args);
  put(j, "model", p.Model, true);
  putOmitEmpty(j, "envKeys", p.EnvKeys);
  return j;
}

Json documentJson(const Settings& s) {
  Json logging = Json::object();
  put(logging, "level", s.Logging.Level);
  put(logging, "maxSizeMB", s.Logging.MaxSizeMB);
  put(logging, "maxFiles", s.Logging.MaxFiles);
  put(logging, "exportPath", s.Logging.ExportPath, true);

  Json updates = Json::object();
  put(updates, "autoCheck", s.Updates.AutoCheck);
  put(updates, "autoDownload", s.Updates.AutoDownload);

  Json general = Json::object();
  put(general, "openAtLogin", s.General.OpenAtLogin);
  put(general, "globalShortcutEnabled", s.General.GlobalShortcutEnabled);
  put(general, "globalShortcut", s.General.GlobalShortcut);
  put(general, "closeToTray", s.General.CloseToTray);
  putOmitEmpty(general, "paletteRecent", s.General.PaletteRecent);

  const GitSettings& g = s.Git;
  Json git = Json::object();
  put(git, "binary", g.Binary);
  put(git, "pullMode", g.PullMode);
  put(git, "diffContext", g.DiffContext);
  put(git, "diffSplit", g.DiffSplit);
  put(git, "diffWrap", g.DiffWrap);
  put(git, "diffIgnoreWhitespace", g.DiffIgnoreWhitespace);
  put(git, "stageAllByDefault", g.StageAllByDefault);
  put(git, "autoFetchMinutes", g.AutoFetchMinutes);
  put(git, "changesSortMode", g.ChangesSortMode);
  put(git, "changesTreeMode", g.ChangesTreeMode);
  put(git, "filesSearchMode", g.FilesSearchMode);
  put(git, "historyAll", g.HistoryAll);
  put(git, "showUntracked", g.ShowUntracked);
  putFloat(git, "queueWidth", g.QueueWidth, true);
  put(git, "externalEditor", g.ExternalEditor, true);
  put(git, "repoRailCollapsed", g.RepoRailCollapsed, true);
  put(git, "repoTabsCollapsed", g.RepoTabsCollapsed, true);
  putFloat(git, "repoTabsHeight", g.RepoTabsHeight, true);
  put(git, "commitSign", g.CommitSign, true);
  put(git, "signingKey", g.SigningKey, true);
  put(git, "signingFormat", g.SigningFormat, true);
  putOmitEmpty(git, "openRepos", g.OpenRepos);
  put(git, "pushLargeFileMB", g.PushLargeFileMB, true);
  putOmitEmpty(git, "forgeProviders", g.ForgeProviders);

  Json ai = Json::object();
  put(ai, "enabled", s.AI.Enabled);
  put(ai, "command", s.AI.Command);
  put(ai, "args", s.AI.Args);
  put(ai, "model", s.AI.Model);
  if (!s.AI.Profiles.empty()) {
    Json profiles = Json::array();
    for (const AgentProfile& p : s.AI.Profiles) profiles.push_back(profileJson(p));
    ai["profiles"] = std::move(profiles);
  }
  put(ai, "activeProfile", s.AI.ActiveProfile, true);
  put(ai, "commitStyle", s.AI.CommitStyle);

  Json mcp = Json::object();
  put(mcp, "enabled", s.MCP.Enabled);
  put(mcp, "port", s.MCP.Port);

  Json j = Json::object();
  put(j, "version", s.Version);
  put(j, "language", s.Language, true);
  put(j, "theme", s.Theme);
  put(j, "accent", s.Accent);
  put(j, "density", s.Density);
  put(j, "motion", s.Motion);
  j["logging"] = std::move(logging);
  j["updates"] = std::move(updates);
  j["general"] = std::move(general);
  j["git"] = std::move(git);
  j["ai"] = std::move(ai);
  j["mcp"] = std::move(mcp);
  put(j, "onboardingDone", s.OnboardingDone);
  return j;
}

// ---- reading ----

// Reads the keys of one JSON object into record fields. The first failure
// sticks: later reads do nothing, so a record is read in straight-line code
// and the failure checked once at the end.
class Reader {
 public:
  Reader(const Json* object, std::string where, base::Err* err)
      : object_(object), where_(std::move(where)), err_(err) {
    if (object_ && object_->is_null()) object_ = nullptr;
    if (object_ && !object_->is_object()) fail("", "object", *object_);
  }

  void get(const char* key, std::string& out) {
    if (const Json* v = find(key)) readString(key, *v, out);
  }

  void get(const char* key, bool& out) {
    const Json* v = find(key);
    if (!v) return;
    if (!v->is_boolean()) return fail(key, "boolean", *v);
    out = v->get<bool>();
  }

  void get(const char* key, int64_t& out) {
    const Json* v = find(key);
    if (!v) return;
    if (!v->is_number_integer()) return fail(key, "integer", *v);
    if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t{INT64_MAX}) {
      return fail(key, "64-bit integer", *v);
    }
    out = v->get<int64_t>();
  }

  void get(const char* key, float& out) {
    const Json* v = find(key);
    if (!v) return;
    if (!v->is_number()) return fail(key, "number", *v);
    const double d = v->get<double>();
    if (std::fabs(d) > std::numeric_limits<float>::max()) return fail(key, "32-bit float", *v);
    out = static_cast<float>(d);
  }

  void get(const char* key, std::vector<std::string>& out) {
    const Json* v = find(key);
    if (!v) return;
    if (!v->is_array()) return fail(key, "list", *v);
    std::vector<std::string> items(v->size());
    for (size_t i = 0; i < items.size(); ++i) readString(key, (*v)[i], items[i]);
    if (!*err_) out = std::move(items);
  }

  void get(const char* key, NullableList& out) {
    if (!find(key)) return;
    std::vector<std::string> items;
    get(key, items);
    if (!*err_) out = std::move(items);
  }

  void get(const char* key, std::map<std::string, std::string>& out) {
    const Json* v = find(key);
    if (!v) return;
    if (!v->is_object()) return fail(key, "object", *v);
    std::map<std::string, std::string> items;
    for (const auto& [k, item] : v->items()) readString(key, item, items[k]);
    if (!*err_) out = std::move(items);
  }

  // A reader of the object under key; one that reads nothing when the key is
  // missing or null.
  Reader object(const char* key) { return Reader(find(key), path(key), err_); }

  // The elements of the list under key, each read by read(element reader, item).
  template <class T, class Read>
  void list(const char* key, std::vector<T>& out, Read read) {
    const Json* v = find(key);
    if (!v) return;
    if (!v->is_array()) return fail(key, "list", *v);
    std::vector<T> items(v->size());
    for (size_t i = 0; i < items.size() && !*err_; ++i) {
      Reader element(&(*v)[i], fmt::format("{}[{}]", path(key), i), err_);
      read(element, items[i]);
    }
    if (!*err_) out = std::move(items);
  }

 private:
  const Json* find(const char* key) const {
    if (*err_ || !object_) return nullptr;
    auto it = object_->find(key);
    if (it == object_->end() || it->is_null()) return nullptr;
    return &*it;
  }

  // A null string (also inside a list or map) keeps the empty default.
  void readString(const char* key, const Json& v, std::string& out) {
    if (v.is_null()) return;
    if (!v.is_string()) return fail(key, "string", v);
    out = v.get<std::string>();
  }

  std::string path(std::string_view key) const {
    if (where_.empty()) return std::string(key);
    if (key.empty()) return where_;
    return where_ + "." + std::string(key);
  }

  void fail(std::string_view key, const char* want, const Json& got) {
    if (*err_) return;
    const std::string at = path(key);
    *err_ = at.empty() ? base::Errorf("expected {}, got {}", want, got.type_name())
                       : base::Errorf("key \"{}\": expected {}, got {}", at, want, got.type_name());
  }

  const Json* object_;
  std::string where_;
  base::Err* err_;
};

void readProfile(Reader& r, AgentProfile& p) {
  r.get("id", p.ID);
  r.get("name", p.Name);
  r.get("command", p.Command);
  r.get("args", p.Args);
  r.get("model", p.Model);
  r.get("envKeys", p.EnvKeys);
}

void readDocument(Reader& r, Settings& s) {
  r.get("version", s.Version);
  r.get("language", s.Language);
  r.get("theme", s.Theme);
  r.get("accent", s.Accent);
  r.get("density", s.Density);
  r.get("motion", s.Motion);

  Reader logging = r.object("logging");
  logging.get("level", s.Logging.Level);
  logging.get("maxSizeMB", s.Logging.MaxSizeMB);
  logging.get("maxFiles", s.Logging.MaxFiles);
  logging.get("exportPath", s.Logging.ExportPath);

  Reader updates = r.object("updates");
  updates.get("autoCheck", s.Updates.AutoCheck);
  updates.get("autoDownload", s.Updates.AutoDownload);

  Reader general = r.object("general");
  general.get("openAtLogin", s.General.OpenAtLogin);
  general.get("globalShortcutEnabled", s.General.GlobalShortcutEnabled);
  general.get("globalShortcut", s.General.GlobalShortcut);
  general.get("closeToTray", s.General.CloseToTray);
  general.get("paletteRecent", s.General.PaletteRecent);

  GitSettings& g = s.Git;
  Reader git = r.object("git");
  git.get("binary", g.Binary);
  git.get("pullMode", g.PullMode);
  git.get("diffContext", g.DiffContext);
  git.get("diffSplit", g.DiffSplit);
  git.get("diffWrap", g.DiffWrap);
  git.get("diffIgnoreWhitespace", g.DiffIgnoreWhitespace);
  git.get("stageAllByDefault", g.StageAllByDefault);
  git.get("autoFetchMinutes", g.AutoFetchMinutes);
  git.get("changesSortMode", g.ChangesSortMode);
  git.get("changesTreeMode", g.ChangesTreeMode);
  git.get("filesSearchMode", g.FilesSearchMode);
  git.get("historyAll", g.HistoryAll);
  git.get("showUntracked", g.ShowUntracked);
  git.get("queueWidth", g.QueueWidth);
  git.get("externalEditor", g.ExternalEditor);
  git.get("repoRailCollapsed", g.RepoRailCollapsed);
  git.get("repoTabsCollapsed", g.RepoTabsCollapsed);
  git.get("repoTabsHeight", g.RepoTabsHeight);
  git.get("commitSign", g.CommitSign);
  git.get("signingKey", g.SigningKey);
  git.get("signingFormat", g.SigningFormat);
  git.get("openRepos", g.OpenRepos);
  git.get("pushLargeFileMB", g.PushLargeFileMB);
  git.get("forgeProviders", g.ForgeProviders);

  Reader ai = r.object("ai");
  ai.get("enabled", s.AI.Enabled);
  ai.get("command", s.AI.Command);
  ai.get("args", s.AI.Args);
  ai.get("model", s.AI.Model);
  ai.list("profiles", s.AI.Profiles, readProfile);
  ai.get("activeProfile", s.AI.ActiveProfile);
  ai.get("commitStyle", s.AI.CommitStyle);

  Reader mcp = r.object("mcp");
  mcp.get("enabled", s.MCP.Enabled);
  mcp.get("port", s.MCP.Port);

  r.get("onboardingDone", s.OnboardingDone);
}

// The library's message without its "[json.exception....] " tag.
std::string libraryText(const std::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with('[')) {
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

std::string_view nonFinite(float v) {
  return std::isnan(v) ? "NaN" : v > 0 ? "+Inf" : "-Inf";
}

}  // namespace

base::Result<std::string> ToJSON(const Settings& settings) {
  const std::pair<const char*, float> floats[] = {
      {"git.queueWidth", settings.Git.QueueWidth},
      {"git.repoTabsHeight", settings.Git.RepoTabsHeight}};
  for (const auto& [key, v] : floats) {
    if (!std::isfinite(v)) {
      return base::Fail(base::Errorf("key \"{}\": unsupported value {}", key, nonFinite(v)));
    }
  }
  try {
    return documentJson(settings).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  } catch (const std::exception& e) {
    return base::Fail(base::New(libraryText(e)));
  }
}

base::Err FromJSON(std::string_view text, Settings& out) {
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const std::exception& e) {
    return base::New(libraryText(e));
  }
  Settings read = out;
  base::Err err;
  Reader r(&doc, "", &err);
  readDocument(r, read);
  if (err) return err;
  out = std::move(read);
  return nullptr;
}

}  // namespace larkspire::config
