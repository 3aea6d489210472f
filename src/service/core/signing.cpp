/*
 * Looks up configuration values through a repository's state, trims them, and reads such text as a
 * yes-or-no setting.
 */
#include "service/core/signing.h"

#include "base/strings.h"
#include "service/core/repo_state.h"

namespace larkspire::service {

std::optional<std::string> signingConfigValue(const base::Context& ctx, const repoState& st,
                                              std::string_view key) {
  auto value = st.config.value(ctx, st.runner, st.repo, key);
  if (!value) return std::nullopt;
  // A key set to nothing gives an empty string, which callers can tell from nullopt.
  return std::string(base::TrimSpace(*value));
}

bool signingConfigBool(std::string_view text) {
  const std::string v = base::ToLower(base::TrimSpace(text));
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

}  // namespace larkspire::service
