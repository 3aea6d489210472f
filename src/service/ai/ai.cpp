/*
 * Turns the settings, the process environment and the credential store into the command, model,
 * arguments and variables an agent is started with, and lets callers write, delete and check a
 * profile's secrets. command, activeModel and profile each take their own settings snapshot, so a
 * change made between two calls can show in one and not in the other. profile gets its variables
 * from profileEnv, which looks secrets up under the key SetEnvSecret writes them to. The
 * dependencies set after construction sit behind depsMu_; the getters here copy them out, so
 * credential store calls run without that lock.
 */
#include "service/ai/ai.h"

#include <stdlib.h>

#include <algorithm>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "store/db.h"

namespace larkspire::service {
namespace {

// Part of the name of each stored secret: with another prefix, secrets saved earlier would no
// longer be found.
constexpr std::string_view kSecretPrefix = "larkspire.ai.";

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

// An unset variable and an empty one both come back as an empty string. The null test matters
// because a std::string must not be built from a null pointer.
std::string env(const char* name) {
  const char* v = ::getenv(name);
  return v ? std::string(v) : std::string();
}

class dbReviewStore final : public BranchReviewStore {
 public:
  explicit dbReviewStore(std::shared_ptr<store::DB> db) : db_(std::move(db)) {}
  base::Result<std::optional<std::string>> GetKV(const base::Context& ctx,
                                                 const std::string& key) override {
    return db_->GetKV(ctx, key);
  }
  base::Err SetKV(const base::Context& ctx, const std::string& key,
                  const std::string& value) override {
    return db_->SetKV(ctx, key, value);
  }

 private:
  std::shared_ptr<store::DB> db_;
};

}  // namespace

std::shared_ptr<BranchReviewStore> NewDBBranchReviewStore(std::shared_ptr<store::DB> db) {
  // Passes a missing database on as a missing store; an adapter around null would dereference it
  // on its first call.
  if (!db) return nullptr;
  return std::make_shared<dbReviewStore>(std::move(db));
}

// Profile "p1" and name "API_KEY" give "larkspire.ai.p1.API_KEY". Nothing is trimmed here, so
// callers that write and callers that read must pass the same spelling.
std::string profileSecretKey(std::string_view profileID, std::string_view name) {
  std::string key(kSecretPrefix);
  key += profileID;
  key += '.';
  key += name;
  return key;
}

std::shared_ptr<AI> AI::NewAI(std::shared_ptr<config::Store> cfg, std::shared_ptr<GitAPI> git,
                              std::shared_ptr<Registry> repos, logging::SLogger logger,
                              std::string version) {
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<AI>(new AI(std::move(cfg), std::move(git), std::move(repos),
                                    std::move(logger), std::move(version)));
}

AI::AI(std::shared_ptr<config::Store> cfg, std::shared_ptr<GitAPI> git,
       std::shared_ptr<Registry> repos, logging::SLogger logger, std::string version)
    : cfg_(std::move(cfg)),
      git_(std::move(git)),
      repos_(std::move(repos)),
      logger_(std::move(logger)),
      version_(std::move(version)),
      life_(base::Context::Background()) {
  // Swaps the background context for a cancellable child of it and keeps the function that ends
  // that child.
  std::tie(life_, lifeCancel_) = base::WithCancel(life_);
}

// Close also runs here when the owner has called it before, so it must bear a second call.
AI::~AI() {
  Close();
}

void AI::SetSecretStore(std::shared_ptr<SecretStore> secrets) {
  std::lock_guard lock(depsMu_);
  secrets_ = std::move(secrets);
}

void AI::SetBranchReviewStore(std::shared_ptr<BranchReviewStore> store) {
  std::lock_guard lock(depsMu_);
  reviewStore_ = std::move(store);
}

void AI::SetPermissionHandler(PermissionFunc permission) {
  std::lock_guard lock(depsMu_);
  permission_ = std::move(permission);
}

AI::PermissionFunc AI::permissionHandler() const {
  // Returns a copy, so the handler can run without depsMu_ held and may itself call the setters.
  std::lock_guard lock(depsMu_);
  return permission_;
}

void AI::setLimits(Limits limits) {
  std::lock_guard lock(depsMu_);
  limits_ = limits;
}

AI::Limits AI::limits() const {
  std::lock_guard lock(depsMu_);
  return limits_;
}

config::AISettings AI::settings() const {
  if (!cfg_) return {};
  return cfg_->Snapshot().AI;
}

std::shared_ptr<SecretStore> AI::secrets() const {
  std::lock_guard lock(depsMu_);
  return secrets_;
}

namespace {

// The command of ai without the on/off test.
std::string commandOf(const config::AISettings& ai) {
  if (auto active = ai.ActiveAgent()) {
    // A blank command in the active profile does not end the search; the general setting is tried
    // next, then the environment.
    if (std::string c = trimmed(active->Command); !c.empty()) return c;
  }
  if (std::string c = trimmed(ai.Command); !c.empty()) return c;
  return trimmed(env("LARKSPIRE_ACP_COMMAND"));
}

}  // namespace

std::string AI::command() const {
  // One snapshot serves both the on/off test and the lookup, so the two cannot disagree.
  config::AISettings ai = settings();
  if (!ai.Enabled) return {};
  return commandOf(ai);
}

std::string AI::activeModel() const {
  config::AISettings ai = settings();
  if (auto active = ai.ActiveAgent()) {
    if (std::string m = trimmed(active->Model); !m.empty()) return m;
  }
  return trimmed(ai.Model);
}

AgentLaunch AI::profile(std::string_view folder) const {
  config::AISettings ai = settings();
  std::optional<config::AgentProfile> active = ai.ActiveAgent();
  AgentLaunch launch;
  // Uses commandOf on the snapshot already taken: command() would take a second one and return
  // nothing while AI is off.
  launch.Command = commandOf(ai);
  // An active profile's arguments count even when it has none.
  launch.Args = active ? active->Args.value_or(std::vector<std::string>{})
                       : ai.Args.value_or(std::vector<std::string>{});
  // An active profile without arguments skips the general setting's arguments but still gets those
  // of LARKSPIRE_ACP_ARGS.
  if (launch.Args.empty()) {
    std::string fallback = trimmed(env("LARKSPIRE_ACP_ARGS"));
    if (!fallback.empty()) launch.Args = base::Fields(fallback);
  }
  if (active) launch.Env = profileEnv(*active);
  launch.Cwd = std::string(folder);
  launch.Version = version_;
  return launch;
}

std::vector<std::string> AI::profileEnv(const config::AgentProfile& p) const {
  std::shared_ptr<SecretStore> store = secrets();
  std::vector<std::string> entries;
  for (const std::string& key : p.EnvKeys) {
    std::string name = trimmed(key);
    if (name.empty()) continue;
    // A name with "=" or NUL cannot be set in a program's environment (the
    // entry would name another variable, or end early).
    if (name.find_first_of(std::string_view("=\0", 2)) != std::string::npos) {
      // The name is quoted because it may hold a NUL byte; the warning further down can log it
      // plain, having passed this test.
      logger_.Warn("ai profile env skipped", "profile", p.ID, "key", base::Quote(name), "reason",
                   "invalid name");
      continue;
    }
    std::string value;
    bool found = false;
    if (store) {
      if (auto stored = store->Get(profileSecretKey(p.ID, name))) {
        value = std::move(*stored);
        // Set even when the stored value is empty: such a value hides the environment's one, and
        // the variable is then dropped by the empty test below. Only a lookup that yields nothing
        // falls back to the environment.
        found = true;
      }
    }
    if (!found) value = env(name.c_str());
    if (value.empty()) continue;
    if (value.find('\0') != std::string::npos) {
      // Names the variable but leaves out its value, which may be a secret.
      logger_.Warn("ai profile env skipped", "profile", p.ID, "key", name, "reason",
                   "value holds a NUL byte");
      continue;
    }
    entries.push_back(name + "=" + value);
  }
  if (!entries.empty()) {
    logger_.Debug("ai profile env resolved", "profile", p.ID, "keys",
                  static_cast<int64_t>(entries.size()));
  }
  return entries;
}

bool AI::Configured() {
  return !command().empty();
}

base::Err AI::SetEnvSecret(std::string_view profileID, std::string_view name,
                           std::string_view value) {
  // The value is trimmed too, so blanks or a newline pasted around a secret are not stored, and a
  // value of blanks alone is refused as missing.
  std::string id = trimmed(profileID), key = trimmed(name), val = trimmed(value);
  if (id.empty() || key.empty() || val.empty()) {
    return apperr::New(apperr::codes::Validation, "ai.secret", "missing profile, key or value");
  }
  config::AISettings ai = settings();
  // The settings must already list the variable under this profile before its secret can be
  // stored. An unknown profile and an unlisted name get the same error.
  const bool listed = std::any_of(ai.Profiles.begin(), ai.Profiles.end(), [&](const auto& p) {
    return p.ID == id && std::find(p.EnvKeys.begin(), p.EnvKeys.end(), key) != p.EnvKeys.end();
  });
  if (!listed) {
    return apperr::New(apperr::codes::Validation, "ai.secret",
                       "the variable is not part of this profile");
  }
  std::shared_ptr<SecretStore> store = secrets();
  if (!store) {
    return apperr::New(apperr::codes::AISecret, "ai.secret", "credential store is unavailable");
  }
  return apperr::Wrap(apperr::codes::AISecret, "ai.secret.set",
                      store->Set(profileSecretKey(id, key), val));
}

// Unlike SetEnvSecret, this does not ask whether the settings list the variable, so a secret can
// still be removed after its variable or profile has gone from them.
base::Err AI::DeleteEnvSecret(std::string_view profileID, std::string_view name) {
  std::string id = trimmed(profileID), key = trimmed(name);
  if (id.empty() || key.empty()) {
    return apperr::New(apperr::codes::Validation, "ai.secret", "missing profile or key");
  }
  std::shared_ptr<SecretStore> store = secrets();
  if (!store) {
    return apperr::New(apperr::codes::AISecret, "ai.secret", "credential store is unavailable");
  }
  return apperr::Wrap(apperr::codes::AISecret, "ai.secret.delete",
                      store->Delete(profileSecretKey(id, key)));
}

// The map holds only names with a non-empty stored secret, under their trimmed spelling; a name
// that is absent has none, and false is never entered. Without a store the map is empty. Variables
// set only in the process environment do not count, although profileEnv would pass them on.
std::map<std::string, bool> AI::SecretStatus(std::string_view profileID,
                                             const std::vector<std::string>& names) {
  std::map<std::string, bool> status;
  std::shared_ptr<SecretStore> store = secrets();
  if (!store) return status;
  for (const std::string& n : names) {
    std::string name = trimmed(n);
    if (name.empty()) continue;
    auto stored = store->Get(profileSecretKey(profileID, name));
    if (stored && !stored->empty()) status[name] = true;
  }
  return status;
}

}  // namespace larkspire::service
