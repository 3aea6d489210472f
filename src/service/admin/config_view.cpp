// The configuration view: Git's effective configuration with the origin of
// every value. What it hands out is shown and copied, so credentials never
// leave it: URL credentials (in keys, values and origins) and the values of
// keys that carry secrets are masked.

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "base/url_credentials.h"
#include "git/pinned_config.h"
#include "git/redact.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"

namespace larkspire::service {
namespace {

constexpr size_t kMaxConfigEntries = 5000;
constexpr std::string_view kMasked = "***";
// The origin Git gives a value set with "-c" (or GIT_CONFIG_PARAMETERS).
constexpr std::string_view kCommandLine = "command line:";

// Parts of a variable name (the key's last dotted part, lower-cased) that
// mark a value as a secret beside base::IsSecretName (tokens, secrets,
// passwords, API keys, personal access tokens): extra HTTP headers
// (authorization) and passwords written short (sendemail.smtpPass).
constexpr std::string_view kSecretNameParts[] = {"extraheader", "pass", "authorization"};

// Whether the value of key (as git lists it: section and name lower-cased)
// is a secret. The ssh command may carry a key file or a password for a
// wrapper, and every credential.* value belongs to the credential setup.
bool secretKey(std::string_view key) {
  const std::string lower = base::ToLower(key);
  if (lower == "core.sshcommand" || lower.starts_with("credential.")) return true;
  const size_t dot = lower.rfind('.');
  const std::string_view name =
      dot == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(dot + 1);
  return base::IsSecretName(name) ||
         std::ranges::any_of(kSecretNameParts, [&](std::string_view part) {
           return name.find(part) != std::string_view::npos;
         });
}

model::GitConfigEntry masked(model::GitConfigEntry e) {
  // A URL may stand in the key itself (url.<base>.insteadOf,
  // http.<url>.extraHeader), in the value and, for included files, nowhere
  // else; every one loses its user information.
  e.Key = git::RedactText(e.Key);
  e.Origin = git::RedactText(e.Origin);
  if (!e.Value.empty()) {
    e.Value = secretKey(e.Key) ? std::string(kMasked) : git::RedactText(e.Value);
  }
  return e;
}

}  // namespace

std::vector<model::GitConfigEntry> Admin::ParseGitConfig(std::string_view out) {
  std::vector<model::GitConfigEntry> entries;
  while (entries.size() < kMaxConfigEntries) {
    const size_t originEnd = out.find('\0');
    if (originEnd == std::string_view::npos) break;
    const size_t entryEnd = out.find('\0', originEnd + 1);
    if (entryEnd == std::string_view::npos) break;
    std::string_view origin = out.substr(0, originEnd);
    const std::string_view entry = out.substr(originEnd + 1, entryEnd - originEnd - 1);
    out.remove_prefix(entryEnd + 1);

    if (origin.size() >= 5 && origin.starts_with("file:")) origin.remove_prefix(5);
    const size_t nl = entry.find('\n');
    const std::string_view key = entry.substr(0, nl);
    if (key.empty()) continue;
    entries.push_back(model::GitConfigEntry{
        .Origin = std::string(origin),
        .Key = std::string(key),
        .Value = nl == std::string_view::npos ? std::string() : std::string(entry.substr(nl + 1)),
    });
  }
  return entries;
}

base::Result<std::vector<model::GitConfigEntry>> Admin::ConfigEntries(const base::Context& ctx,
                                                                      std::string_view id) {
  auto st = TRY(state(id));
  if (!st->hasGit()) return std::vector<model::GitConfigEntry>{};
  auto out = st->runner.Output(ctx, {"config", "--list", "--show-origin", "--null"});
  if (!out) return base::Fail(classify(ctx, "git.config.list", out.error()));
  std::vector<model::GitConfigEntry> entries = ParseGitConfig(*out);
  // The view shows where the user's settings come from: the settings the
  // program itself pins on every command are no setting of the user's.
  std::erase_if(entries, [](const model::GitConfigEntry& e) {
    return e.Origin == kCommandLine && git::PinnedConfig(e.Key, e.Value);
  });
  for (auto& e : entries) e = masked(std::move(e));
  return entries;
}

}  // namespace larkspire::service
