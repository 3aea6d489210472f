/*
 * Reads the agent's JSON field by field into plain records, and also picks a reject option and
 * merges environment lists. Fields are looked up through member, which treats a missing key, a
 * null and a non-object parent alike, so a field of the wrong shape mostly ends as an empty text
 * or list instead of an error. Sign-in methods are stricter: an entry without a usable id or with
 * an unknown type is dropped whole. No state is kept between calls.
 */
#include "acp/wire.h"

#include <algorithm>

#include "base/strings.h"

namespace larkspire::acp::wire {
namespace {

bool isObject(const Json& j) {
  return j.is_object();
}

// The pointer leads into j and copies nothing, so it must not be used after j is changed or
// destroyed.
const Json* member(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

std::vector<std::string> texts(const Json& j, const char* key) {
  std::vector<std::string> out;
  const Json* list = member(j, key);
  if (!list || !list->is_array()) return out;
  for (const auto& item : *list) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

bool webLink(std::string_view link) {
  std::string lower = base::ToLower(link);
  return lower.starts_with("https://") || lower.starts_with("http://");
}

// Text of a content block, empty unless it is a text block.
std::string blockText(const Json& block) {
  if (text(block, "type") != "text") return {};
  return text(block, "text");
}

}  // namespace

std::string text(const Json& j, const char* key) {
  const Json* v = member(j, key);
  if (!v || !v->is_string()) return {};
  return v->get<std::string>();
}

std::vector<AuthMethod> authMethods(const Json& list) {
  std::vector<AuthMethod> out;
  if (!list.is_array()) return out;
  for (const auto& m : list) {
    if (!isObject(m)) continue;
    const Json* id = member(m, "id");
    if (!id || !id->is_string()) continue;
    const Json* type = member(m, "type");
    // A missing or null type means "agent", but a type that is present and not a string drops the
    // entry rather than falling back.
    if (type && !type->is_string()) continue;
    std::string kind = type ? type->get<std::string>() : "agent";
    AuthMethod a;
    a.ID = id->get<std::string>();
    a.Name = text(m, "name");
    a.Description = text(m, "description");
    if (kind == "agent") {
      a.Type = "agent";
    } else if (kind == "terminal") {
      a.Type = "terminal";
      a.Args = texts(m, "args");
    } else if (kind == "env_var") {
      a.Type = "env_var";
      std::string link = text(m, "link");
      if (webLink(link)) a.Link = link;
      if (const Json* vars = member(m, "vars"); vars && vars->is_array()) {
        for (const auto& v : *vars) {
          std::string name = text(v, "name");
          if (!name.empty()) a.Env.push_back(name);
        }
      }
    } else {
      continue;
    }
    out.push_back(std::move(a));
  }
  return out;
}

AgentInfo agentInfo(const Json& reply) {
  AgentInfo info;
  if (const Json* a = member(reply, "agentInfo"); a && a->is_object()) {
    info.Name = text(*a, "name");
    info.Title = text(*a, "title");
    if (info.Title.empty()) info.Title = info.Name;
    info.Version = text(*a, "version");
  }
  if (const Json* m = member(reply, "authMethods")) info.AuthMethods = authMethods(*m);
  return info;
}

void sessionModels(const Json& configOptions, std::vector<ModelOption>& models,
                   std::string& current) {
  // Cleared before the first return, so a reply without a model option leaves nothing of an
  // earlier call in the caller's variables.
  models.clear();
  current.clear();
  if (!configOptions.is_array()) return;
  const Json* found = nullptr;
  for (const auto& opt : configOptions) {
    if (text(opt, "type") != "select") continue;
    std::string id = text(opt, "id");
    // The category decides whatever the id is; the two ids serve agents that send no category. The
    // first match in list order wins, even when a later option is also called "model".
    if (text(opt, "category") == "model" || id == "model" || id == "models") {
      found = &opt;
      break;
    }
  }
  if (!found) return;
  std::string configID = text(*found, "id");
  auto add = [&](const std::string& group, const Json& choice) {
    if (!choice.is_object()) return;
    ModelOption m;
    m.ConfigID = configID;
    m.Value = text(choice, "value");
    m.Name = modelChoiceName(group, text(choice, "name"));
    m.Description = text(choice, "description");
    models.push_back(std::move(m));
  };
  if (const Json* options = member(*found, "options"); options && options->is_array()) {
    for (const auto& item : *options) {
      // A group has its own list of options; a choice has a value.
      if (const Json* inner = member(item, "options"); inner && inner->is_array()) {
        std::string group = text(item, "name");
        for (const auto& choice : *inner) add(group, choice);
      } else {
        add("", item);
      }
    }
  }
  // Copied as sent, without checking that it is the value of one of the collected models.
  current = text(*found, "currentValue");
}

std::optional<Update> update(const Json& u) {
  std::string kind = text(u, "sessionUpdate");
  Update out;
  if (kind == "agent_message_chunk" || kind == "user_message_chunk" ||
      kind == "agent_thought_chunk") {
    out.Kind = kind == "agent_thought_chunk" ? "thought" : "message";
    // A block that is not text, such as an image, leaves Text empty, but the update is still
    // returned.
    if (const Json* c = member(u, "content")) out.Text = blockText(*c);
    return out;
  }
  if (kind == "tool_call" || kind == "tool_call_update") {
    out.Kind = "tool";
    out.Title = text(u, "title");
    out.Status = text(u, "status");
    out.ToolCallID = text(u, "toolCallId");
    return out;
  }
  if (kind == "plan") {
    out.Kind = "plan";
    return out;
  }
  if (kind == "usage_update") {
    out.Kind = "usage";
    return out;
  }
  return std::nullopt;
}

PermissionRequest permissionRequest(const Json& params) {
  PermissionRequest req;
  if (const Json* call = member(params, "toolCall")) {
    req.Title = text(*call, "title");
    req.Kind = text(*call, "kind");
    if (const Json* locs = member(*call, "locations"); locs && locs->is_array()) {
      // A location without a path adds an empty string, so Locations keeps the length and order of
      // the agent's list.
      for (const auto& l : *locs) req.Locations.push_back(text(l, "path"));
    }
  }
  if (const Json* opts = member(params, "options"); opts && opts->is_array()) {
    for (const auto& o : *opts) {
      req.Options.push_back({text(o, "optionId"), text(o, "name"), text(o, "kind")});
    }
  }
  return req;
}

std::string firstReject(const std::vector<PermissionOption>& options) {
  for (const auto& o : options) {
    // List order decides, not the kind: a "reject_always" placed before a "reject_once" is the one
    // returned.
    if (o.Kind == "reject_once" || o.Kind == "reject_always") return o.ID;
  }
  return {};
}

std::vector<std::string> mergeEnv(const std::vector<std::string>& ours,
                                  const std::vector<std::string>& extra,
                                  const logging::SLogger& logger) {
  std::vector<std::string> env = ours;
  // Without "=", find gives npos and substr returns the whole entry, so such an entry of ours
  // counts as a bare name.
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  for (size_t i = 0; i < extra.size(); ++i) {
    const std::string& entry = extra[i];
    size_t eq = entry.find('=');
    // A NUL would end the entry early once it is handed on as a C string. An empty value, as in
    // "A=", passes.
    if (eq == std::string::npos || eq == 0 || entry.find('\0') != std::string::npos) {
      logger.Warn("acp env entry skipped", "index", static_cast<int64_t>(i));
      continue;
    }
    std::string_view name = nameOf(entry);
    // Removing the older entries before appending keeps one per added name and moves it to the
    // end: HOME=/h, KEEP=1 plus HOME=/other gives KEEP=1, HOME=/other. Names are compared with
    // their case. name views the entry in extra, so erasing from env does not disturb it.
    std::erase_if(env, [&](const std::string& e) { return nameOf(e) == name; });
    env.push_back(entry);
  }
  return env;
}

}  // namespace larkspire::acp::wire
