#include "service/core/signing.h"

#include "base/strings.h"
#include "service/core/repo_state.h"

namespace larkspire::service {

std::optional<std::string> signingConfigValue(const base::Context& ctx, const repoState& st,
                                              std::string_view key) {
  auto out = st.runner.Output(ctx, {"config", "--get", std::string(key)});
  if (!out) return std::nullopt;
  return std::string(base::TrimSpace(*out));
}

bool signingConfigBool(std::string_view text) {
  const std::string v = base::ToLower(base::TrimSpace(text));
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

}  // namespace larkspire::service
